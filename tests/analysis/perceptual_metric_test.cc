/*
 * Holds the perceptual metric against a slow version in double precision and checks properties
 * that need no reference values, such as symmetry and growth with noise. Scene makes the images,
 * and Diffmap builds a MetricReference from one image and compares another with it. The same
 * tracked allocator serves the scenes and lets one test refuse allocations one at a time. The last
 * tests cover PerceptualComparator, which needs a reference before it can compare and works on
 * images with their own encoding and brightness.
 */
#include "vorn/analysis/perceptual_metric.h"

#include <vorn/cms.h>

#include "analysis/plain_metric.h"
#include "support/color_formulas.h"
#include "support/tracking_memory.h"
#include "vorn/analysis/perceptual_comparator.h"

namespace vorn::test {
namespace {

template <typename At>
FloatImage MakeImage(const VornMemoryManager* memory, size_t xsize, size_t ysize, At at) {
  // The samples are asked for by channel, row and column in that order. Scene draws random numbers
  // as it goes, so a different order would give a different picture.
  FloatImage image = Must(FloatImage::Create(memory, xsize, ysize));
  for (size_t c = 0; c < 3; ++c) {
    for (size_t y = 0; y < ysize; ++y) {
      for (size_t x = 0; x < xsize; ++x) image.Row(c, y)[x] = at(c, x, y);
    }
  }
  return image;
}

class PerceptualMetric : public testing::Test {
 protected:
  // Coloured tiles with hard edges and some black, plus noise that also lifts the brightness.
  FloatImage Scene(size_t xsize, size_t ysize, float noise) {
    // The generator starts afresh on each call, so two scenes of one size have the same tiles and
    // the same noise pattern, scaled by `noise`. With 0 the tiles alone remain.
    Random random(1);
    return MakeImage(memory_.manager(), xsize, ysize, [&](size_t c, size_t x, size_t y) {
      return 0.25f * ((x / (5 + c) + y / 6) % 4) + noise * random.Float(-0.8f, 1);
    });
  }

  static FloatPlane Diffmap(const FloatImage& reference, const FloatImage& candidate,
                            const PerceptualMetricParams& params = {}) {
    FloatPlane map = NewPlane(reference.xsize(), reference.ysize());
    MetricReference metric = Must(BuildMetricReference(reference, params));
    // An earlier comparison must leave no trace.
    EXPECT_OK(metric.ComputeDiffmap(reference, &map));
    EXPECT_EQ(PlaneMaximum(map), 0);
    EXPECT_OK(metric.ComputeDiffmap(candidate, &map));
    return map;
  }

  // Fills new planes with NaN.
  TrackingMemory memory_;
};

TEST_F(PerceptualMetric, MatchesThePlainVersion) {
  const struct {
    size_t xsize;
    size_t ysize;
    float noise;
    // The sizes sit around the limits of the metric: 8 x 8 is the smallest that PlainDiffmap
    // handles, 16 x 14 is one row short of getting a second, half-size level, and 15 x 18 just
    // gets one.
    PerceptualMetricParams params;
  } kCases[] = {{8, 8, 0.05f, {1, 1, 80}},
                {16, 14, 0.3f, {0.8f, 1.5f, 255}},
                {15, 18, 0.02f, {1, 1, 80}},
                {38, 35, 0.1f, {2, 0.5f, 4000}}};
  for (const auto& c : kCases) {
    const FloatImage reference = Scene(c.xsize, c.ysize, 0);
    const FloatImage candidate = Scene(c.xsize, c.ysize, c.noise);
    ExpectPlaneNear(Diffmap(reference, candidate, c.params),
                    PlainDiffmap(reference, candidate, c.params), 0, 2e-4);
  }
}

// The plain version shares the table of lines, so this is what would catch a mistyped offset.
TEST_F(PerceptualMetric, TreatsRowsAndColumnsAlike) {
  const auto transposed = [&](const FloatImage& in) {
    return MakeImage(memory_.manager(), in.ysize(), in.xsize(),
                     [&](size_t c, size_t x, size_t y) { return in.Row(c, x)[y]; });
  };
  // The scenes are transposed after they are made. Calling Scene with swapped sizes would change
  // the tiles and the noise, and the two maps could not be compared.
  const FloatImage reference = Scene(21, 26, 0);
  const FloatImage candidate = Scene(21, 26, 0.1f);
  const FloatPlane map = Diffmap(transposed(reference), transposed(candidate));
  ExpectPlaneNear(Diffmap(reference, candidate),
                  Plain(21, 26, [&](int x, int y) { return map.Row(x)[y]; }), 0, 2e-4);
}

TEST_F(PerceptualMetric, ScoreGrowsWithNoiseExceptInTinyImages) {
  float previous = 0;
  for (const float noise : {0.001f, 0.01f, 0.1f}) {
    const float score = PlaneMaximum(Diffmap(Scene(19, 19, 0), Scene(19, 19, noise)));
    // The noise grows tenfold at each step and the score must more than double. On the first step
    // this only asks for a score above 0.
    EXPECT_GT(score, 2 * previous);
    previous = score;
  }
  // Seven columns are too few for the metric, which then reports no difference however strong the
  // noise is.
  EXPECT_EQ(PlaneMaximum(Diffmap(Scene(7, 20, 0), Scene(7, 20, 0.5f))), 0);
}

TEST_F(PerceptualMetric, ReportsEveryFailedAllocation) {
  // At 16 x 16 the half-size level is computed as well, so its allocations are tried too. Both the
  // image and the map are made before any call is set to fail.
  const FloatImage image = Scene(16, 16, 0);
  FloatPlane map = NewPlane(16, 16);
  // Round n refuses the allocation that comes after n successful ones. Each failing round adds one
  // refusal, so there are n + 1 after it. The first round that gets by with n allocations meets no
  // refusal, leaves the total at n and ends the loop.
  for (size_t failures = 0;; ++failures) {
    memory_.FailCall(memory_.calls() + failures);
    ValueOrStatus<MetricReference> metric = BuildMetricReference(image, {});
    const bool ok = metric.ok() && metric.value().ComputeDiffmap(image, &map).ok();
    ASSERT_EQ(memory_.refusals(), ok ? failures : failures + 1);
    if (ok) break;
  }
}

TEST_F(PerceptualMetric, ComparatorBringsCandidatesToTheReferencesLight) {
  const FloatImage linear = Scene(17, 16, 0);
  const ImageMetadata metadata;
  ImageWithMetadata reference(memory_.manager(), &metadata);
  ASSERT_OK(reference.SetColorImage(Scene(17, 16, 0), LinearSrgbColorEncoding()));

  // The same light as sRGB samples, of which 1 is twice as bright.
  ImageMetadata brighter;
  brighter.tone_mapping.intensity_target *= 2;
  ImageWithMetadata candidate(memory_.manager(), &brighter);
  const auto encode = [&](size_t c, size_t x, size_t y) {
    // Halving the light before encoding makes up for the doubled intensity target.
    return SrgbEncode(linear.Row(c, y)[x] / 2);
  };
  ASSERT_OK(
      candidate.SetColorImage(MakeImage(memory_.manager(), 17, 16, encode), SrgbColorEncoding()));

  PerceptualComparator comparator({}, *VornGetDefaultCms());
  FloatPlane map;
  float score = -1;
  // No reference has been set yet.
  EXPECT_ERROR(comparator.CompareImage(candidate, &map, &score));
  ASSERT_OK(comparator.SetLinearReference(linear));
  // The bare linear samples are twice the candidate's, which shows as a large difference. Once the
  // reference comes with its metadata, the two images describe the same light and the score drops
  // to almost 0.
  ASSERT_OK(comparator.CompareImage(candidate, &map, &score));
  EXPECT_GT(score, 10);
  const Plain samples(map);
  EXPECT_EQ(score, *std::max_element(samples.samples.begin(), samples.samples.end()));

  ASSERT_OK(comparator.SetReferenceImage(reference));
  ASSERT_OK(comparator.CompareImage(candidate, nullptr, &score));
  EXPECT_LT(score, 1e-3);

  // A new reference replaces the old one, and its width of 16 no longer fits the candidate's 17.
  ASSERT_OK(comparator.SetLinearReference(Scene(16, 16, 0)));
  EXPECT_ERROR(comparator.CompareImage(candidate, &map, &score));
}

TEST(PerceptualComparator, ThresholdsLieOnTheScoreCurve) {
  EXPECT_NEAR(PerceptualComparator::GoodScoreThreshold(), 0.717041, 1e-6);
  EXPECT_NEAR(PerceptualComparator::BadScoreThreshold(), 1.155639, 1e-6);
}

}  // namespace
}  // namespace vorn::test
