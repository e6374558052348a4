/*
 * Checks the encoder's choices per block: transform costs and kinds, chroma factors and block
 * contexts. Scene carries a picture through the steps the cost model depends on, from image to
 * masking fields to dequantisation tables, and its methods then build cost models or choose kinds.
 * Costs are compared with PlainCost, which spells out the formula in doubles; the other tests
 * plant a known structure and look at the decision.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "vardct_enc/planes.h"
#include "vorn/base/plane_ops.h"
#include "vorn/vardct_enc/block_context_search.h"
#include "vorn/vardct_enc/chroma_from_luma_search.h"
#include "vorn/vardct_enc/transform_choice.h"

namespace vorn::test {
namespace {

using Kind = TransformKind;
// The factor of channel 1 is 0, so subtracting luma times its factor leaves luma itself unchanged.
constexpr ChromaFactors kChroma = {0.02f, 0, 0.9f};

// An image with all that the cost model needs.
struct Scene {
  explicit Scene(const DoublePlanes& xyb)
      : image(ToImage(xyb)),
        fields(Must(ComputeInitialQuantField(1.0f, image, Rect::Of(image), {}))) {
    // The cost model reads the matrices of every kind it may try, so they must be ready before
    // Costs is used.
    EXPECT_OK(tables.ComputeOnce(DefaultMemoryManager(), kSearchedKindsMask));
  }

  XybRegion Region() const { return {image, Rect::Of(image)}; }
  TransformCostModel Costs(float distance) const {
    return TransformCostModel(distance, Region(), fields.quant, fields.pixel_mask, tables);
  }

  TransformKindMap Choose(SpeedTier tier, int32_t decoding_tier = 0) const {
    const Rect tile = Rect::Of(fields.quant);
    auto kinds = Must(TransformKindMap::Create(DefaultMemoryManager(), tile.xsize, tile.ysize));
    ChooseTransformsInTile({Costs(1.0f), 1.0f, tier, decoding_tier}, tile, kChroma, scratch.get(),
                           &kinds);
    return kinds;
  }

  // Declared before `fields`, whose initialiser reads it; members are initialised in this order.
  FloatImage image;
  MaskingFields fields;
  DequantTables tables;
  // Held by pointer so that const methods can write to it. Whoever transforms a varblock
  // overwrites what the previous user left.
  std::unique_ptr<VarblockCoefficients> scratch = std::make_unique<VarblockCoefficients>();
};

// Of a varblock at block (1, 2), with the rate multiplier 1.3.
double PlainCost(const Scene& scene, Kind kind, double distance) {
  const size_t count = CoefficientCount(kind), width = 8 * CoveredBlocksX(kind);
  double quant = 0, power_sum = 0;
  for (size_t i = 0; i < count / 64; ++i) {
    const double value = scene.fields.quant.Row(2 + i / (width / 8))[1 + i % (width / 8)];
    quant = std::max(quant, value);
    power_sum += std::pow(value, 16);
  }
  // One or two blocks use their largest value; bigger varblocks use a 16th-power mean, which stays
  // close to the maximum. If one of four blocks were 1 and the rest 0, it would give about 0.92.
  if (count > 128) quant = std::pow(power_sum * 64 / count, 1.0 / 16);

  scene.scratch->Transform(scene.Region(), 1, 2, kind);
  // Equals 1 at distance 1, where all the powers of r below drop out.
  const double r = (distance + 0.13731743) / 1.1373174;
  // Errors are summed as 8th powers, so a weight of 10.2^8 acts like scaling that channel's error
  // by 10.2.
  const double loss_weights[] = {std::pow(10.2, 8), 1.0584077835083008, std::pow(1.03, 8)};
  double rate = 0, loss = 0;
  for (size_t c = 0; c < 3; ++c) {
    std::vector<float> errors(count), pixels(count), spare(count);
    double non_zeros = 0;
    for (size_t i = 0; i < count; ++i) {
      const double v = (scene.scratch->Channel(c)[i] - scene.scratch->Channel(1)[i] * kChroma[c]) *
                       quant * scene.tables.InverseMatrix(kind, c)[i];
      // The rounding error goes back to coefficient units except for `quant`. The 8th root of the
      // summed 8th powers scales linearly, so one division by `quant` at the end makes up for it.
      errors[i] = scene.tables.Matrix(kind, c)[i] * (v - std::rint(v));
      rate += 10.833273 * std::pow(r, 0.3670294) * std::sqrt(std::abs(std::rint(v)));
      non_zeros += std::rint(v) != 0;
    }
    // No non-zero coefficient gives 1 bit, five give ceil(2.58) + 1 = 4. With 4, the next line
    // charges for 5 + 4 = 9.
    const double bits = std::ceil(std::log2(non_zeros + 1)) + 1;
    rate += 9.3089056 * std::pow(r, 0.5099093) * (std::ceil(std::log2(bits + 17)) + bits);
    InverseTransformBlock(kind, errors.data(), pixels.data(), width, spare.data());
    for (size_t i = 0; i < count; ++i) {
      // Block (1, 2) starts at pixel (8, 16).
      const double mask = scene.fields.pixel_mask.Row(16 + i / width)[8 + i % width];
      loss += loss_weights[c] * std::pow(mask * pixels[i], 8);
    }
  }
  return rate * 1.3 + 1.2 * std::pow(r, 0.33677807) * std::pow(loss / count, 0.125) * count / quant;
}

TEST(TransformCost, MatchesThePlainFormula) {
  // That is 9 x 10 blocks, just enough for a 64x64 varblock placed at block (1, 2).
  const Scene scene(TexturedXyb(72, 80));
  ForEachKind(kSearchedKindsMask, [&](Kind kind) {
    const double expected = PlainCost(scene, kind, 2.0);
    EXPECT_NEAR(
        scene.Costs(2.0f).EstimateTransformCost(kind, 1.3f, 1, 2, kChroma, scene.scratch.get()),
        expected, 1e-4 * expected)
        << static_cast<int>(kind);
  });
}

TEST(TransformChoice, VarblocksCoverTheTileOnce) {
  for (uint64_t seed = 0; seed < 12; ++seed) {
    // Later seeds give partial tiles: seed 8 is 4 x 1 blocks, since 8 * 5 % 8 is 0, and seed 11 is
    // 1 x 8.
    const int xsize = seed < 4 ? 8 : 12 - seed, ysize = seed < 6 ? 8 : 1 + seed * 5 % 8;
    DoublePlanes xyb = TexturedXyb(8 * xsize, 8 * ysize, seed);
    // A NaN or a huge sample spoils the costs it enters, yet the tile must still be covered.
    if (seed % 3 == 1) xyb[1].At(3, 3) = seed % 2 ? NAN : 1e30;
    const TransformKindMap kinds = Scene(xyb).Choose(seed % 2 ? 3 : 0);

    auto rebuilt = Must(TransformKindMap::Create(DefaultMemoryManager(), xsize, ysize));
    size_t covered = 0;
    kinds.ForEachVarblock(Rect::Of(kinds), [&](size_t bx, size_t by, Kind kind) {
      ASSERT_TRUE((Rect{bx, by, CoveredBlocksX(kind), CoveredBlocksY(kind)}.FitsIn(xsize, ysize)));
      // Equal areas alone would also allow an overlap that makes up for a gap. Staying in bounds,
      // not overlapping and filling the whole area together prove an exact cover.
      EXPECT_OK(rebuilt.SetKindWithoutOverlap(bx, by, kind));
      covered += CoveredBlocks(kind);
    });
    EXPECT_EQ(covered, static_cast<size_t>(xsize * ysize)) << seed;
  }
}

TEST(TransformChoice, FlatTilesGetTheLargestTransformThatIsAllowed) {
  const struct {
    int xsize, ysize;
    int32_t decoding_tier;
    Kind kind;
  } cases[] = {
      {64, 64, 0, Kind::kDct64x64}, {64, 64, 2, Kind::kDct32x32}, {32, 32, 4, Kind::kDct16x32},
      {32, 64, 0, Kind::kDct64x32}, {64, 32, 1, Kind::kDct32x64}, {16, 32, 0, Kind::kDct32x16},
      {32, 16, 0, Kind::kDct16x32}, {8, 16, 0, Kind::kDct16x8},   {16, 8, 0, Kind::kDct8x16},
  };
  for (const auto& c : cases) {
    // A faint slope in both directions, which many small transforms would each have to code.
    const DoublePlane ramp(c.xsize, c.ysize, [](int x, int y) { return 0.3 + 0.002 * (x + y); });
    const Scene scene({DoublePlane(c.xsize, c.ysize), ramp, ramp});
    // Kind names give the height first: the tile 32 wide and 64 high expects kDct64x32. With
    // decoding tier 4 the 32 x 32 tile is split into two wide halves.
    EXPECT_EQ(scene.Choose(3, c.decoding_tier).At(0, 0).kind(), c.kind)
        << c.xsize << " " << c.ysize;
  }
}

TEST(ChromaFromLumaSearch, FindsPlantedFactorsLessTheDeadZone) {
  const struct {
    // Planted factors are in units of 1 / 84. The expected ones fit taking 2.6 off the magnitude
    // and rounding: 3.0 leaves 0.4 and gives 0, 3.2 leaves 0.6 and gives 1, and -40.6 gives -38.
    // The last case hits the limits of a signed byte.
    double x, b;
    int stored_x, stored_b;
  } cases[] = {{0, 0, 0, 0}, {3.0, 3.2, 0, 1}, {20.6, -40.6, 18, -38}, {200, -200, 127, -128}};
  const auto samples = std::make_unique<CflSamples>();
  auto map = Must(ChromaFromLumaMap::Create(DefaultMemoryManager(), 16, 16));
  for (const auto& c : cases) {
    const DoublePlane luma = RandomPlanes(1, 16, 16)[0];
    const auto scaled = [&](double factor) {
      return DoublePlane(16, 16, [&](int x, int y) { return 0.5 + factor * luma(x, y); });
    };
    // Blue is stored relative to a factor of 1, hence 1 + c.b / 84. The offset 0.5 reaches only
    // the lowest coefficient of the DCT.
    const Scene scene({scaled(c.x / 84), luma, scaled(1 + c.b / 84)});
    scene.scratch->Transform(scene.Region(), 0, 0, Kind::kDct16x16);
    for (const CflFit fit : {CflFit::kLeastSquares, CflFit::kRobust}) {
      // The robust cost has a kink at a perfect fit, around which Newton's method keeps hopping.
      const int tolerance = fit == CflFit::kRobust ? 2 : 0;
      // Both fits start from the same single varblock; without clearing, samples of earlier rounds
      // would mix in.
      samples->Clear();
      samples->AddVarblock(*scene.scratch, Kind::kDct16x16, scene.tables, 1.0f);
      samples->StoreFactors(fit, 0, 0, &map);
      EXPECT_NEAR(map.x_factors.Row(0)[0], c.stored_x, tolerance);
      EXPECT_NEAR(map.b_factors.Row(0)[0], c.stored_b, tolerance);
    }
  }
}

// Rows of 16x16 varblocks at the top, then 8x8 ones with the value 9, and 5 in the left quarter.
BlockContextMap ContextsFor(size_t side, int32_t decoding_tier = 0) {
  auto kinds = Must(TransformKindMap::Create(DefaultMemoryManager(), side, side));
  auto quant = Must(Int32Plane::Create(DefaultMemoryManager(), side, side));
  kinds.FillWithDct8x8();
  // Steps by two blocks, so `side` has to be even for the last varblock to fit.
  for (size_t bx = 0; bx < side; bx += 2) kinds.SetKind(bx, 0, Kind::kDct16x16);
  FillPlane(9, &quant);
  FillPlaneRect(5, {0, 0, side / 4, side}, &quant);
  EncodingParams params;
  params.decoding_speed_tier = decoding_tier;
  BlockContextMap map;
  ChooseBlockContextMap(params, quant, kinds, &map);
  return map;
}

TEST(BlockContextSearch, LargerFramesGetMoreContexts) {
  EXPECT_TRUE(ContextsFor(30).IsDefault());
  EXPECT_EQ(ContextsFor(30, 1).num_contexts, 2u);

  const BlockContextMap medium = ContextsFor(64);
  EXPECT_TRUE(medium.quant_thresholds.empty());
  EXPECT_EQ(medium.num_contexts, 3u);
  // The two calls differ only in the third argument, so the split comes from it and not from the
  // quantiser.
  EXPECT_NE(medium.Context(0, 9, 0, 1), medium.Context(0, 9, 2, 1));

  const BlockContextMap large = ContextsFor(96);
  // 8 separates the planted values 5 and 9, which therefore land in different contexts below.
  EXPECT_THAT(large.quant_thresholds, testing::ElementsAre(8));
  EXPECT_EQ(large.num_contexts, 4u + 3u);
  EXPECT_NE(large.Context(0, 5, 0, 1), large.Context(0, 9, 0, 1));
}

}  // namespace
}  // namespace vorn::test
