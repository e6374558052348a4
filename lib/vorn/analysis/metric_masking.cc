/*
 * Turns the two finest bands of a reference image into weights that make differences count less
 * where it is busy. ComputeMaskingActivity merges them into one magnitude per pixel, compresses it
 * and blurs it in place. ComputeMetricMask then takes a soft minimum around each pixel and maps
 * that through two falling curves. The minimum reads rows above and below, so the activity plane
 * must be complete before it.
 */
#include "vorn/analysis/metric_masking.h"

#include <algorithm>
#include <cmath>

#include "vorn/analysis/gaussian_blur.h"
#include "vorn/base/simd.h"

namespace vorn {
namespace {

constexpr float kActivitySigma = 2.7f;
constexpr size_t kErosionStep = 3;

// Proportional to small activities, and to the root of large ones.
VORN_INLINE Float4 CompressActivity(Float4 activity) {
  constexpr float kScale = 6.1942406f;
  constexpr float kBias = kScale * 12.610506f;
  // Zero stays zero, and an activity of 10 gives about 11.83 - 8.84 = 3.0.
  return Sqrt(kBias + kScale * activity) - std::sqrt(kBias);
}

// A mix of the three smallest activities around a pixel: only what is busy on all sides masks.
float SoftErode(const FloatPlane& activity, size_t x, size_t y) {
  float least = activity.Row(y)[x];
  // Twice the centre caps these two: a 1 among 5s gives 0.45 + 0.6 + 0.5 = 1.55, and a lone peak
  // among zeros gives 0.
  float second = 2 * least;
  float third = second;
  // Coordinates before 0 wrap, and so fail the same test as those past the end.
  for (const size_t row : {y - kErosionStep, y, y + kErosionStep}) {
    if (row >= activity.ysize()) continue;
    for (const size_t column : {x - kErosionStep, x, x + kErosionStep}) {
      if (column >= activity.xsize() || (column == x && row == y)) continue;
      const float offered = activity.Row(row)[column];
      // From third down to least, since each step needs the smaller ones as they were.
      third = std::min(third, std::max(second, offered));
      second = std::min(second, std::max(least, offered));
      least = std::min(least, offered);
    }
  }
  return (second * 0.3f + least * 0.45f) + third * 0.25f;
}

struct MaskCurve {
  float operator()(double mask) const {
    constexpr double kOverallScale = 0.07092224061489105;
    const double weight = (numerator / (offset + mask * slope) + 1) * kOverallScale;
    // Squared, as it scales squared differences.
    return static_cast<float>(weight * weight);
  }

  double numerator;
  double offset;
  double slope;
};

// From a mask of 0 to one of 1, the low weight falls from about 0.062 to 0.0064, the high one only
// from 0.083 to 0.045.
constexpr MaskCurve kLowWeight = {0.505054525019, 0.20025578522, 3.87449418804};
constexpr MaskCurve kHighWeight = {2.5485944793, 0.829591754942, 0.451936922203};

}  // namespace

Status ComputeMaskingActivity(const FrequencyBands& bands, FloatPlane* activity) {
  VORN_REQUIRE(SameSize(bands, *activity));
  const size_t xsize = bands.xsize();
  for (size_t y = 0; y < bands.ysize(); ++y) {
    const float* const high_x = bands.high[kMetricX].Row(y);
    const float* const high_y = bands.high[kMetricY].Row(y);
    const float* const ultra_x = bands.ultra_high[kMetricX].Row(y);
    const float* const ultra_y = bands.ultra_high[kMetricY].Row(y);
    float* const out = activity->Row(y);
    for (size_t x = 0; x < xsize; x += kLanes) {
      // Summed before squaring, so the two bands can cancel. An in_y of 6 and an in_x of 8 make
      // 10.
      const Float4 in_y = 0.4f * Load(high_y + x) + 0.4f * Load(ultra_y + x);
      const Float4 in_x = (Load(ultra_x + x) + Load(high_x + x)) * 2.5f;
      Store(CompressActivity(Sqrt(in_y * in_y + in_x * in_x)), out + x);
    }
  }
  // Blurred after the compression, so that one strong edge spreads less.
  return BlurPlane(*activity, kActivitySigma, activity);
}

ValueOrStatus<MetricMask> ComputeMetricMask(const FrequencyBands& reference) {
  const size_t xsize = reference.xsize();
  MetricMask mask;
  for (FloatPlane* plane : {&mask.activity, &mask.low_weight, &mask.high_weight}) {
    VORN_TRY_ASSIGN(*plane, FloatPlane::Create(reference.low.memory(), xsize, reference.ysize()));
  }
  VORN_TRY(ComputeMaskingActivity(reference, &mask.activity));
  for (size_t y = 0; y < reference.ysize(); ++y) {
    float* const low = mask.low_weight.Row(y);
    float* const high = mask.high_weight.Row(y);
    for (size_t x = 0; x < xsize; ++x) {
      const float eroded = SoftErode(mask.activity, x, y);
      low[x] = kLowWeight(eroded);
      high[x] = kHighWeight(eroded);
    }
  }
  return mask;
}

}  // namespace vorn
