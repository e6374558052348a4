/*
 * Puts blocks with known contents through ChannelQuantizer and compares the integers, the adjusted
 * quantisation values and the dead zones with figures worked out by hand. The fixture computes the
 * dequantisation tables before each test, and Block then uses the same tables and scale to turn a
 * list given in quantisation steps into raw coefficients. A test can therefore say 0.56 steps and
 * compare that directly with a dead zone of 0.55. One test fixes the zones and looks at the
 * rounding, the other lets AdjustBlockQuant change both the value and the zones.
 */
#include "vorn/vardct_enc/block_quantization.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/expect_status.h"

namespace vorn::test {
namespace {

using Kind = TransformKind;
using testing::FloatNear;
using testing::Pointwise;

// The order is upper left, upper right, lower left, lower right, with the halves taken along each
// side of the coefficient block.
constexpr DeadZones kZones = {0.58f, 0.64f, 0.64f, 0.64f};

struct Coefficient {
  size_t row;
  size_t column;
  float steps;
};

class BlockQuantization : public testing::Test {
 protected:
  void SetUp() override {
    // The mask holds the kinds whose bits lie below that of kDct128x128. Block and the quantizer
    // read these matrices, so they have to exist before a test body runs.
    ASSERT_OK(tables_.ComputeOnce(DefaultMemoryManager(), KindBit(Kind::kDct128x128) - 1));
  }

  ChannelQuantizer Channel(Kind kind, size_t c) const { return {quantizer_, kind, c, 1.0f}; }

  // Coefficients that come to so many steps at `quant`.
  std::vector<float> Block(Kind kind, size_t c, int32_t quant, float fill,
                           const std::vector<Coefficient>& list) const {
    std::vector<float> block(CoefficientCount(kind), fill);
    for (const Coefficient& entry : list) {
      // The row length is the long side, so a 16x8 block is stored as 8 rows of 16. An entry
      // replaces the fill at its position.
      block[entry.row * LongSideBlocks(kind) * 8 + entry.column] = entry.steps;
    }
    for (size_t i = 0; i < block.size(); ++i) {
      // Inverts the quantiser's scaling: multiplying by scale x quant and dividing by the matrix
      // entry gives the steps back.
      block[i] *= tables_.Matrix(kind, c)[i] / (quantizer_.scale() * quant);
    }
    return block;
  }

  // Has to be declared before quantizer_, whose initialiser uses it.
  DequantTables tables_;
  Quantizer quantizer_{tables_};
};

TEST_F(BlockQuantization, EachQuadrantHasItsDeadZone) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  // The last four are the two lowest frequencies and what cannot be rounded.
  const std::vector<Coefficient> in = {{3, 7, 0.56f},  {3, 8, 0.56f},     {0, 15, -0.66f},
                                       {4, 7, 0.66f},  {7, 0, 0.76f},     {4, 8, -0.76f},
                                       {7, 15, -6.6f}, {0, 0, 9},         {0, 1, 9},
                                       {1, 1, NAN},    {2, 2, -kInfinity}};
  // For example, 0.56 passes the zone of 0.55 at column 7 but not that of 0.65 at column 8.
  const std::vector<int32_t> out = {1, 0, -1, 0, 1, 0, -7, 0, 0, 0, INT32_MIN};
  std::vector<int32_t> quantized(128);
  Channel(Kind::kDct16x8, 1)
      .DeadZoneQuantizeBlock(Block(Kind::kDct16x8, 1, 20, 0, in).data(), 20,
                             {0.55f, 0.65f, 0.75f, 0.85f}, quantized.data());
  for (size_t i = 0; i < in.size(); ++i) {
    EXPECT_EQ(quantized[in[i].row * 16 + in[i].column], out[i]) << i;
  }
}

TEST_F(BlockQuantization, AdjustsTheQuantisationValue) {
  const struct {
    const char* name;
    Kind kind;
    size_t channel;
    int32_t quant;
    float fill;
    std::vector<Coefficient> list;
    // In "near miss at the top" the value stays at 256, yet the zone is still widened for one step
    // more: 0.5 x 0.9999 x 257 / 256 is 0.5019.
    int32_t expected;
    DeadZones zones;
  } cases[] = {
      {"flat", Kind::kDct8x8, 1, 20, 0, {}, 21, kZones},
      {"floor", Kind::kDct8x8, 0, 1, 0, {}, 4, kZones},
      {"small kind", Kind::kAfv2, 1, 2, 0, {}, 2, kZones},
      {"not flat", Kind::kDct8x8, 1, 20, 0, {{0, 1, 11}}, 20, kZones},
      // 21 for the near miss, 22 for being flat. The zone is 0.5 x 0.9999 x 21 / 20.
      {"near miss", Kind::kDct8x8, 1, 20, 0, {{5, 5, 0.5f}}, 22, {0.58f, 0.64f, 0.64f, 0.52495f}},
      {"near miss at the top",
       Kind::kDct16x8,
       1,
       256,
       0,
       {{0, 9, 0.5f}},
       256,
       {0.574f, 0.5019f, 0.5019f, 0.634f}},
      // 20 + 12 x 60 / 13.
      {"corner", Kind::kDct8x8, 2, 20, 0, {{4, 7, 12}}, 75, kZones},
      {"beside the corner", Kind::kDct8x8, 2, 20, 0, {{3, 7, 6}, {6, 6, 6}, {7, 3, 6}}, 20, kZones},
      // Each quadrant keeps 3: 20 - 3, and luma's zones widen by 0.03.
      {"busy",
       Kind::kDct8x8,
       1,
       20,
       0,
       {{1, 1, 3}, {1, 5, 3}, {5, 1, 3}, {5, 5, 3}},
       17,
       {0.58f, 0.67f, 0.67f, 0.67f}},
      // The error 1008 x 0.2 x 2.294 is 3.9 times the allowance 1024 x 0.115; 2 is the most.
      {"lost texture", Kind::kDct32x32, 0, 20, 0.2f, {}, 22, {0.54f, 0.592f, 0.592f, 0.592f}},
      // 252 x 0.15 x 2.294 is 1.5 times 256 x 0.2208.
      {"less of it", Kind::kDct16x16, 0, 20, 0.15f, {}, 21, {0.568f, 0.628f, 0.628f, 0.628f}},
  };
  for (const auto& c : cases) {
    // AdjustBlockQuant changes the zones in place, so each case starts from a new copy.
    DeadZones zones = kZones;
    const std::vector<float> block = Block(c.kind, c.channel, c.quant, c.fill, c.list);
    EXPECT_EQ(Channel(c.kind, c.channel).AdjustBlockQuant(block.data(), c.quant, &zones),
              c.expected)
        << c.name;
    EXPECT_THAT(zones, Pointwise(FloatNear(1e-4f), c.zones)) << c.name;
  }
}

}  // namespace
}  // namespace vorn::test
