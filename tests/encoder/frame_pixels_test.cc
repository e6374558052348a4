// The small steps that a frame's samples pass through before they are coded.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "support/expect_status.h"
#include "vorn/base/plane_ops.h"
#include "vorn/encoder/frame/input_conversion.h"
#include "vorn/encoder/frame/invisible_color.h"
#include "vorn/encoder/frame/matrix_scales.h"
#include "vorn/encoder/state/debug_images.h"
#include "vorn/encoder/state/lf_quantization.h"
#include "vorn/encoder/state/progressive_passes.h"

namespace vorn::test {
namespace {

using testing::ElementsAre;

// Gives every plane the same value. Row takes the plane first and then y, so tests can change one
// plane and leave the others flat.
FloatImage Filled(size_t xsize, size_t ysize, float value) {
  FloatImage image = Must(FloatImage::Create(DefaultMemoryManager(), xsize, ysize));
  for (FloatPlane& plane : image) FillPlane(value, &plane);
  return image;
}

TEST(InputConversion, ScalesWithoutClampingAndRefusesDepthsThatDoNotSuitTheType) {
  // Stands for an error status; no row that converts expects this value.
  constexpr float kRefused = -1;
  const struct {
    VornSampleType type;
    VornEndianness endianness;
    uint32_t bits;
    std::array<uint8_t, 4> bytes;
    float expected;
    bool exact_halves = false;
  } cases[] = {{VORN_SAMPLE_UINT8, VORN_ENDIAN_BIG, 7, {254}, 2.0f},
               {VORN_SAMPLE_UINT8, VORN_ENDIAN_NATIVE, 9, {}, kRefused},
               {VORN_SAMPLE_UINT16, VORN_ENDIAN_NATIVE, 8, {}, kRefused},
               {VORN_SAMPLE_UINT16, VORN_ENDIAN_BIG, 10, {0x01, 0x55}, 1 / 3.0f},
               {VORN_SAMPLE_UINT16, VORN_ENDIAN_LITTLE, 10, {0x55, 0x01}, 1 / 3.0f},
               {VORN_SAMPLE_FLOAT16, VORN_ENDIAN_BIG, 16, {0xBE, 0x00}, -1.5f},
               {VORN_SAMPLE_FLOAT16, VORN_ENDIAN_BIG, 16, {0x00, 0x01}, 0x1p-24f},
               {VORN_SAMPLE_FLOAT16, VORN_ENDIAN_LITTLE, 16, {0x00, 0x7C}, 65536.0f},
               {VORN_SAMPLE_FLOAT16, VORN_ENDIAN_LITTLE, 16, {0x00, 0xFC}, -INFINITY, true},
               {VORN_SAMPLE_FLOAT16, VORN_ENDIAN_BIG, 16, {0x7B, 0xFF}, 65504.0f, true},
               {VORN_SAMPLE_FLOAT16, VORN_ENDIAN_BIG, 16, {0x00, 0x01}, 0x1p-24f, true},
               {VORN_SAMPLE_FLOAT32, VORN_ENDIAN_BIG, 32, {0x40, 0x60, 0, 0}, 3.5f}};
  for (const auto& c : cases) {
    FloatImage image = Filled(1, 1, 0);
    const InterleavedPixels pixels{
        c.bytes.data(), 4, {1, c.type, c.endianness, 0}, c.bits, c.exact_halves};
    const bool ok = ConvertChannelToFloatPlane(pixels, 0, {}, image[0]).ok();
    EXPECT_FLOAT_EQ(ok ? image.Row(0, 0)[0] : kRefused, c.expected) << &c - cases;
  }
}

TEST(InvisibleColor, BecomesTheWeightedMeanOfItsNeighbours) {
  FloatImage image = Filled(3, 3, 0);
  FloatImage alpha = Filled(3, 3, 1);
  alpha.Row(0, 1)[1] = 0;
  // Distinct powers of two let the result show which neighbours went in and with what weight.
  for (size_t i = 0; i < 9; ++i) image.Row(0, i / 3)[i % 3] = 1 << i;
  ReplaceInvisibleColor(image, alpha[0], /*lossless=*/false);
  // The weights add up to 13: 2 each for the neighbours above, left, right, below and below right,
  // and 3 for the one above right. The other two corners do not count, nor does the old value 16
  // of the invisible pixel itself. The result is 864 / 13, about 66.5.
  EXPECT_FLOAT_EQ(image.Row(0, 1)[1], (2 * (2 + 8 + 32 + 128 + 256) + 3 * 4) / 13.0f);
}

TEST(MatrixScales, RiseWithDistanceAndColourEdges) {
  const struct {
    float distance, x_edge, b_edge;
    SpeedTier tier;
    uint32_t x_scale, b_scale;
  } cases[] = {{1, 0, 0, 3, 3, 2},          {9.5f, 0, 0, 3, 5, 2},       {9.6f, 0, 0, 3, 6, 2},
               {1, 0.023f, 0.25f, 3, 4, 2}, {1, 0.027f, 0.29f, 3, 5, 3}, {1, 0, -0.34f, 3, 3, 3},
               {1, 0, 0.39f, 3, 3, 5},      {1, 0.027f, 0.39f, 4, 3, 2}};
  for (const auto& c : cases) {
    FloatImage xyb = Filled(8, 8, 0);
    // A single sample in a flat plane makes an edge as high as its own value.
    xyb.Row(0, 3)[3] = c.x_edge;
    xyb.Row(2, 5)[5] = c.b_edge;
    EncodingParams params;
    params.secondary_distance = c.distance;
    params.speed_tier = c.tier;
    FrameHeader header(nullptr);
    ChooseQuantMatrixScales(params, xyb, Rect::Of(xyb), header);
    EXPECT_EQ(header.x_qm_scale, c.x_scale) << &c - cases;
    EXPECT_EQ(header.b_qm_scale, c.b_scale) << &c - cases;
  }
}

// A lone sample is predicted as 0, so it is its own residual.
TEST(LfQuantization, RoundsResidualsTowardsThePrediction) {
  const SharedFrameState frame(DefaultMemoryManager());
  // Inputs and results count halves of the multiplier. Near zero the change from 0 to 1 lies
  // between 0.61 and 0.63 instead of at 0.5. The larger values go to the nearest even number: 2.6
  // becomes 2, 3.2 becomes 4 and -6.9 becomes -6.
  const std::pair<float, int32_t> cases[] = {{0.61f, 0}, {-0.61f, 0}, {0.63f, 1}, {2.4f, 2},
                                             {2.6f, 2},  {3.2f, 4},   {-6.9f, -6}};
  for (const LfRounding rounding : {LfRounding::kTowardsWeighted, LfRounding::kTowardsGradient}) {
    for (const auto& [half_steps, expected] : cases) {
      const FloatImage lf = Filled(1, 1, half_steps * frame.quantizer.lf_multipliers()[1] / 2);
      const ModularImage image = Must(QuantizeLfGroup(lf, Rect::Of(lf), {}, rounding, frame));
      EXPECT_EQ(image.channels[0].Row(0)[0], expected) << half_steps;
    }
  }
}

// What each pass gets of the coefficient at (x, y) of a 16x8 varblock.
std::vector<int32_t> Shares(const ProgressivePassList& list, size_t x, size_t y, int32_t value) {
  int32_t block[128] = {};
  int32_t passes[3][128];
  // Room for three passes, the most that the lists used here have; only the first num_passes
  // outputs are read back.
  int32_t* const outputs[] = {passes[0], passes[1], passes[2]};
  block[y * 16 + x] = value;
  list.SplitCoefficients(block, TransformKind::kDct16x8, outputs);
  std::vector<int32_t> shares;
  for (size_t i = 0; i < list.num_passes; ++i) shares.push_back(passes[i][y * 16 + x]);
  return shares;
}

TEST(ProgressivePasses, SplitCoefficientsByFrequencyOrByPrecision) {
  constexpr ProgressivePassList kFrequency = ProgressivePassList::ByFrequency();
  // The coefficient at (1, 0) goes to no pass at all. Each of the others lands whole in a single
  // pass, a later one the higher its frequency.
  EXPECT_THAT(Shares(kFrequency, 1, 0, 7), ElementsAre(0, 0, 0));
  EXPECT_THAT(Shares(kFrequency, 3, 1, 7), ElementsAre(7, 0, 0));
  EXPECT_THAT(Shares(kFrequency, 4, 0, 7), ElementsAre(0, 7, 0));
  EXPECT_THAT(Shares(kFrequency, 5, 3, 7), ElementsAre(0, 0, 7));

  constexpr ProgressivePassList kPrecision = ProgressivePassList::ByPrecision();
  // The first pass gets the value halved towards zero and the second the remainder, so twice the
  // first plus the second restores it: 5 is 2 * 2 + 1. Rounding down instead would split -5 into
  // -3 and 1.
  EXPECT_THAT(Shares(kPrecision, 15, 7, 5), ElementsAre(2, 1));
  EXPECT_THAT(Shares(kPrecision, 2, 0, -5), ElementsAre(-2, -1));
  EXPECT_THAT(Shares(kPrecision, 0, 1, -1), ElementsAre(0, -1));
}

TEST(DebugImages, AreBigEndianRgbClampedOrNormalised) {
  std::vector<int> red;
  EncodingParams params;
  // The callback captures nothing and reaches the vector through the opaque pointer. The vector is
  // not cleared between dumps, so the three of them leave nine values in a row.
  params.debug_image_opaque = &red;
  params.debug_image = [](void* opaque, const char*, size_t xsize, size_t ysize,
                          const VornColorEncoding*, const uint16_t* pixels) {
    // Read byte by byte, so that the check for big-endian order does not depend on the host. A
    // pixel takes 6 bytes, of which red is the first two.
    const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
    for (size_t i = 0; i < xsize * ysize; ++i) {
      static_cast<std::vector<int>*>(opaque)->push_back(bytes[6 * i] << 8 | bytes[6 * i + 1]);
    }
  };
  FloatImage image = Filled(1, 3, -0.5f);
  image.Row(0, 1)[0] = 0.25f;
  image.Row(0, 2)[0] = 2.0f;
  ASSERT_OK(DumpImage(params, "clamped", image));
  ASSERT_OK(DumpPlaneNormalized(params, "normalised", image[0]));
  ASSERT_OK(DumpPlaneNormalized(params, "constant", image[1]));
  // Clamping turns -0.5 into 0 and 2 into 65535. Normalising maps -0.5 to 2 onto the full range,
  // so 0.25 lies at 0.3 and comes out as level 76 of 255, widened to 16 bits by 257. Plane 1 is
  // constant and has no range to divide by; it gives zeros.
  EXPECT_THAT(red, ElementsAre(0, 16384, 65535, 0, 76 * 257, 65535, 0, 0, 0));
}

}  // namespace
}  // namespace vorn::test
