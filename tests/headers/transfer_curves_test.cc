/*
 * Compares the transfer curves, the HDR tone mapper and the gamut mapping with formulas computed
 * in double precision. The vector curves are judged by their first lane, and the row form of the
 * sRGB encoder by its bits against the four-lane form. The tone mapper's reference is Eetf, which
 * builds on the same PQ formulas that the curves are tested with.
 */
#include "vorn/headers/transfer_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "support/color_formulas.h"
#include "vorn/headers/tone_mapping.h"

namespace vorn::test {
namespace {

TEST(TransferCurves, MatchTheirStandards) {
  const struct {
    const char* name;
    std::function<Float4(Float4)> curve;
    double (*formula)(double);
    double tolerance;
    bool mirrored;
  } kCases[] = {
      {"sRGB decode", SrgbToLinear, SrgbDecode, 1e-6, true},
      {"sRGB encode", LinearToSrgb<Float4>, SrgbEncode, 1e-6, true},
      {"PQ decode", [](Float4 v) { return PqToLinear(v, 1); }, PqDecode, 3e-6, true},
      {"PQ encode", [](Float4 v) { return LinearToPq(v, 1); }, PqEncode, 5e-6, true},
      {"exact PQ decode", [](Float4 v) { return PqEotf(FirstLane(v)); }, PqDecode, 1e-7, true},
      {"exact PQ encode", [](Float4 v) { return PqInverseEotf(FirstLane(v)); }, PqEncode, 1e-7,
       true},
      {"HLG decode", HlgToLinear, HlgDecode, 1e-7, true},
      {"HLG encode", LinearToHlg, HlgEncode, 1e-6, true},
      {"exact HLG encode", [](Float4 v) { return CmsHlgOetf(FirstLane(v)); }, HlgEncode, 1e-7,
       true},
      {"BT.709 decode", Bt709ToLinear, Bt709Decode, 1e-5, false},
      {"BT.709 encode", LinearToBt709, Bt709Encode, 2e-6, false},
  };
  for (const auto& c : kCases) {
    for (int step = 1; step <= 256; ++step) {
      // Cubing crowds the samples towards 0, where the curves bend most: the first is 2^-24 and
      // the last is 1.
      const float x = static_cast<float>(std::pow(step / 256.0, 3));
      ASSERT_NEAR(FirstLane(c.curve(x)), c.formula(x), c.tolerance) << c.name << ' ' << x;
      if (c.mirrored) {
        // Mirrored curves must be odd functions exactly, with no tolerance.
        ASSERT_EQ(FirstLane(c.curve(-x)), -FirstLane(c.curve(x))) << c.name;
      }
    }
  }
}

// The row form may take eight lanes at a time, which must not change a bit.
TEST(TransferCurves, SrgbRowsMatchTheFourLaneFormBitForBit) {
  std::vector<float> row = {0.0f, -0.0f, 0.0031308f, std::nextafter(0.0031308f, 1.0f), -0.0031308f,
                            -0.5f, 1.0f, 1e-40f, INFINITY, -INFINITY, NAN, -NAN, 3e38f, 0.002f,
                            0.7f, 0.9f,
                            // A NaN among bright samples keeps its sign.
                            -NAN, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
  // Every group of eight all above the toe, then groups that mix, with a tail of four.
  for (int i = 0; i < 4000; ++i) row.push_back(static_cast<float>(std::pow(i / 3000.0, 2.4)));
  uint32_t bits = 12345;
  for (int i = 0; i < 1004; ++i) {
    // The unsigned product wraps, and the results are used as raw float bits, so subnormals,
    // infinities and NaNs can turn up as well as ordinary numbers.
    bits = bits * 1664525 + 1013904223;
    row.push_back(BitCast<float>(bits));
  }
  // A remainder of four makes the row form handle a tail shorter than eight lanes, while the
  // four-lane loop below still ends on a full load.
  ASSERT_EQ(row.size() % 8, 4u);

  std::vector<float> expected = row;
  for (size_t x = 0; x < row.size(); x += kLanes) {
    Store(LinearToSrgb(Load(expected.data() + x)), expected.data() + x);
  }
  LinearToSrgbRow(row.size(), row.data());
  for (size_t x = 0; x < row.size(); ++x) {
    // Bits are compared because a NaN equals nothing and -0 equals 0.
    ASSERT_EQ(BitCast<uint32_t>(row[x]), BitCast<uint32_t>(expected[x])) << x;
  }
}

// The weights add up to 1, so a grey has its own level as its luminance.
constexpr Vector3 kLuminances = {0.2627f, 0.678f, 0.0593f};

// ITU-R BT.2408, Annex 5, for a black of 0.
double Eetf(double nits, double source_peak, double target_peak) {
  const double range = PqEncode(source_peak / 10000);
  const double peak = PqEncode(target_peak / 10000) / range;
  // The work is done on PQ values scaled so that the source peak is 1. Below the knee nothing
  // changes. Above it a Hermite spline leaves the knee with slope 1 and reaches the target peak
  // with slope 0. The target peak must be below the source peak, or 1 - knee is no longer a
  // positive divisor.
  const double knee = 1.5 * peak - 0.5;
  const double e = PqEncode(nits / 10000) / range;
  if (e < knee) return nits;
  const double t = (e - knee) / (1 - knee);
  const double spline = (2 * t * t * t - 3 * t * t + 1) * knee +
                        (t * t * t - 2 * t * t + t) * (1 - knee) +
                        (-2 * t * t * t + 3 * t * t) * peak;
  return 10000 * PqDecode(spline * range);
}

TEST(Bt2408ToneMapper, FollowsTheRecommendationAndKeepsChromaticity) {
  const Bt2408ToneMapper mapper({0, 4000}, {0, 600}, kLuminances);
  for (float level = 1; level > 1e-3f; level *= 0.7f) {
    Vector3 rgb = {level, level, 0.5f * level};
    const double nits = 4000 * Luminance(kLuminances, rgb);
    // Going in, 1.0 means 4000 nits, and coming out 600, hence the factor beside the curve's gain.
    const double expected = level * 4000 / 600 * Eetf(nits, 4000, 600) / nits;
    // The lanes must be filled before Apply overwrites rgb in place.
    Float4 r = rgb[0], g = rgb[1], b = rgb[2];
    mapper.ToneMap(r, g, b);
    mapper.Apply(rgb);
    EXPECT_NEAR(rgb[0], expected, 1e-5) << level;
    EXPECT_NEAR(FirstLane(r), expected, 1e-4) << level;
    // One common gain for all components keeps the ratio exact, as halving a float loses nothing
    // here.
    EXPECT_EQ(rgb[2], 0.5f * rgb[0]);
    EXPECT_EQ(FirstLane(b), 0.5f * FirstLane(r));
  }
}

TEST(MapIntoGamut, MixesInGreyOnlyWhereItMust) {
  Vector3 inside = {0.9f, 0.1f, 0.4f};
  MapIntoGamut(kLuminances, 0.1f, inside);
  EXPECT_EQ(inside, (Vector3{0.9f, 0.1f, 0.4f}));

  for (const Vector3& outside : {Vector3{0.9f, 0.3f, -0.2f}, Vector3{1.6f, 0.2f, 0.1f}}) {
    Vector3 rgb = outside;
    MapIntoGamut(kLuminances, /*saturation_weight=*/0, rgb);
    EXPECT_NEAR(Luminance(kLuminances, rgb), Luminance(kLuminances, outside), 1e-6);
    // The colour ends on the gamut's surface.
    EXPECT_NEAR(std::min(rgb[2], 1 - rgb[0]), 0, 1e-6);
  }

  Vector3 bright = {2.0f, 0.2f, 0.1f};
  MapIntoGamut(kLuminances, /*saturation_weight=*/1, bright);
  // With full weight on saturation the colour is divided by its largest component, 2, which keeps
  // the ratios but halves the luminance.
  EXPECT_EQ(bright, (Vector3{1.0f, 0.1f, 0.05f}));
}

}  // namespace
}  // namespace vorn::test
