/*
 * Converts a dequantized spline into drawable dabs and adds one row of a dab to pixels.
 * AppendSplineSegments samples the curve near the image, evaluates width and colour at each sample
 * with a continuous inverse DCT, and keeps the dabs whose pixel box is not empty.
 * DrawSplineSegment later computes the weights of a row four columns at a time, relying on that
 * box for its column limits.
 */
#include "vorn/frame/features/spline_segments.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <utility>

#include "vorn/base/fast_math.h"
#include "vorn/base/integer_math.h"
#include "vorn/frame/features/spline_curve.h"
#include "vorn/frame/vardct/dct_constants.h"

namespace vorn {
namespace {

// Decoded pixels depend on the exact values of this and of FastErf4.
VORN_INLINE Float4 FastCos4(Float4 x) {
  constexpr float kTwoPi = 6.2831855f;
  // Brings the angle into one turn, then folds it twice by symmetry. For x = 4 the folds give
  // 2.283 and then 0.858, with the sign flipped: -cos(0.858) is about -0.654.
  Float4 angle = x - Floor4(x * 0.15915494f) * kTwoPi;
  angle = Min(angle, kTwoPi - angle);
  const auto is_negative = angle >= 1.5707964f;
  angle = Select(is_negative, 3.1415927f - angle, angle);

  // A scaled cosine of a quarter of the angle, which is then doubled twice.
  const Float4 quarter = angle * 0.25f;
  const Float4 square = quarter * quarter;
  // Approximates 2^0.75 * cos(quarter). Squaring that and taking away the root of 2 gives the root
  // of 2 times the cosine of the double angle, and squaring again less 1 gives the cosine of the
  // whole. For 0 the steps are 1.6818, 1.4142 and 1.
  const Float4 c0 = square * square * 0.06960438f + (square * -0.8408737f + 1.6817927f);
  const Float4 c1 = c0 * c0 - kSqrt2;
  const Float4 c2 = c1 * c1 - 1.0f;
  return Select(is_negative, -c2, c2);
}

// Computes 1 - 1 / p^4 for the absolute value and restores the sign afterwards. The coefficients
// are positive, so p is at least 1 and the division is defined.
VORN_INLINE Float4 FastErf4(Float4 x) {
  const Float4 a = Abs(x);
  const Float4 p =
      (((a * 0.0777394399f + 0.000205260018f) * a + 0.232120216f) * a + 0.277820796f) * a + 1.0f;
  const Float4 inverse = DivideByNonZero(1.0f, p * p);
  const Float4 magnitude = 1.0f - inverse * inverse;
  return Select(x <= 0.0f, -magnitude, magnitude);
}

constexpr SplineDct CosineFrequencies() {
  constexpr double kPi = 3.14159265358979323846;
  SplineDct frequencies{};
  for (size_t i = 0; i < kSplineDctSize; ++i) {
    frequencies[i] = static_cast<float>(kPi * static_cast<double>(i) / kSplineDctSize);
  }
  return frequencies;
}

// The inverse DCT at one position from 0 to 31, which need not be whole.
class ContinuousIdct32 {
 public:
  // The cosines depend on the position alone, so one object serves the width and the three colours
  // of a sample.
  explicit ContinuousIdct32(float position) {
    static constexpr SplineDct kFrequencies = CosineFrequencies();
    for (size_t i = 0; i < kSplineDctSize; i += kLanes) {
      Store(FastCos4(Load(&kFrequencies[i]) * (position + 0.5f)), &cosines_[i]);
    }
  }

  float operator()(const SplineDct& dct) const {
    Float4 sums = 0.0f;
    for (size_t i = 0; i < kSplineDctSize; i += kLanes) {
      // The first coefficient gets the same factor as the others, so a lone first coefficient of 1
      // yields about 1.414.
      sums += kSqrt2 * (Load(&dct[i]) * Load(&cosines_[i]));
    }
    const auto lanes = ToLanes(sums);
    return lanes[0] + lanes[1] + lanes[2] + lanes[3];
  }

 private:
  SplineDct cosines_;
};

// No value of the inverse DCT is larger, with room for the error of the fast cosine.
float IdctBound(const SplineDct& dct) {
  float sum = 0;
  for (const float coefficient : dct) sum += std::abs(coefficient);
  // A cosine is at most 1 and the scale is about 1.414, hence 1.5. Coefficients 2 and -4 give a
  // bound of 9, where the exact limit is 8.49.
  return 1.5f * sum;
}

// How far from its centre a segment stays above 1e-5.
float VisibleRadius(float sigma, float brightness) {
  constexpr double kLogThreshold = -11.512925464970227;
  constexpr float kMinBrightness = 0.01f;
  // Solves brightness * exp(-r^2 / (2 * sigma^2)) = 1e-5 for r. The floor on the brightness keeps
  // the logarithm negative and so the root real. Sigma 1 and brightness 1 give about 4.8; the sign
  // of sigma does not matter.
  const double log_ratio = kLogThreshold - double{std::log(std::max(kMinBrightness, brightness))};
  return static_cast<float>(std::sqrt(log_ratio * double{sigma * (sigma * -2.0f)}));
}

// No sample outside this can touch the image.
CurveWindow WindowAroundImage(const DequantizedSpline& spline, size_t xsize, size_t ysize) {
  float brightness = 0;
  for (const SplineDct& dct : spline.color_dct) brightness = std::max(brightness, IdctBound(dct));
  // Uses the largest width and brightness that any point of the spline could have. The 2 more
  // pixels leave room for the rounding in PixelRange.
  const float reach = VisibleRadius(IdctBound(spline.sigma_dct), brightness) + 2.0f;
  return {{-reach, -reach}, {static_cast<float>(xsize) + reach, static_cast<float>(ysize) + reach}};
}

// The first pixel within `radius` of `centre`, and one past the last, both limited to 0..size.
std::pair<uint32_t, uint32_t> PixelRange(float centre, float radius, size_t size) {
  const auto pixel = [size](float coordinate, int64_t offset) {
    // Saturates at 32 bits but adds in 64, so the offset cannot overflow. Centre 10.2, radius 3
    // and size 12 give 7 and 14, and the latter is cut to 12. A range wholly outside the image
    // collapses to two equal ends.
    const int64_t rounded = SaturatingCast<int32_t>(std::round(coordinate));
    return static_cast<uint32_t>(std::clamp<int64_t>(rounded + offset, 0, size));
  };
  return {pixel(centre - radius, 0), pixel(centre + radius, 1)};
}

// `progress` runs from 0 to 1 along the spline.
std::optional<SplineSegment> MakeVisibleSegment(const DequantizedSpline& spline,
                                                const CurveSample& sample, float progress,
                                                size_t xsize, size_t ysize) {
  const ContinuousIdct32 evaluate(progress * float{kSplineDctSize - 1});
  const float sigma = evaluate(spline.sigma_dct);
  // A width whose inverse is not finite cannot be drawn.
  if (sigma == 0 || !std::isfinite(sigma) || !std::isfinite(1.0f / sigma)) return std::nullopt;

  SplineSegment segment;
  segment.centre = sample.point;
  segment.inverse_sigma = 1.0f / sigma;
  segment.amplitude = sample.length * (sigma * 0.25f);
  float brightness = 0;
  for (size_t c = 0; c < 3; ++c) {
    segment.color[c] = evaluate(spline.color_dct[c]);
    brightness = std::max(brightness, std::abs(sample.length * segment.color[c]));
  }
  const float radius = VisibleRadius(sigma, brightness);
  std::tie(segment.x0, segment.x1) = PixelRange(sample.point.x, radius, xsize);
  std::tie(segment.y0, segment.y1) = PixelRange(sample.point.y, radius, ysize);
  // Every segment that is kept has at least one column and one row, which SplineSet's row index
  // relies on.
  if (segment.x0 >= segment.x1 || segment.y0 >= segment.y1) return std::nullopt;
  return segment;
}

// The segment's weight at four columns from `x` on, `dy` below its centre.
VORN_INLINE Float4 Intensity(const SplineSegment& segment, size_t x, float dy) {
  constexpr float kHalfSqrtHalf = 0.353553385f;
  const Float4 dx = ToFloat(FromLanes(0, 1, 2, 3) + static_cast<int32_t>(x)) - segment.centre.x;
  const Float4 half_distance = Sqrt(dx * dx + dy * dy) * 0.5f;
  // The difference of two error functions half a unit either side of the distance stands in for a
  // Gaussian. At the centre with sigma 1 and length 1 it is about 0.766, so the weight is 0.25 *
  // 0.766^2, about 0.147.
  const Float4 factor = FastErf4((half_distance + kHalfSqrtHalf) * segment.inverse_sigma) -
                        FastErf4((half_distance - kHalfSqrtHalf) * segment.inverse_sigma);
  return segment.amplitude * (factor * factor);
}

}  // namespace

Status AppendSplineSegments(const DequantizedSpline& spline, size_t xsize, size_t ysize,
                            ManagedVector<SplineSegment>* segments) {
  // Fewer than two points make no curve, and a width of zero everywhere draws nothing.
  if (spline.control_points.size() < 2 || IdctBound(spline.sigma_dct) == 0) return Status::Ok();
  ManagedVector<CurveSample> samples(segments->memory());
  VORN_TRY_ASSIGN(
      const float arc_length,
      SampleSplineCurve(spline.control_points, WindowAroundImage(spline, xsize, ysize), &samples));
  if (arc_length <= 0) return Status::Ok();

  for (const CurveSample& sample : samples) {
    // The last sample can have an index beyond the length: for length 2.5 it is 3, and 3 / 2.5
    // must be cut to 1.
    const float progress = std::min(1.0f, 1.0f / arc_length * static_cast<float>(sample.index));
    const auto segment = MakeVisibleSegment(spline, sample, progress, xsize, ysize);
    if (segment) VORN_TRY(segments->PushBack(*segment));
  }
  return Status::Ok();
}

// Does not check `y` against the segment's rows; the caller picks the segments that touch the row.
void DrawSplineSegment(const SplineSegment& segment, float sign, size_t y, size_t x0, size_t x1,
                       const std::array<float*, 3>& rows) {
  const size_t end = std::min<size_t>(segment.x1, x1);
  const float dy = static_cast<float>(y) - segment.centre.y;
  for (size_t x = std::max<size_t>(segment.x0, x0); x < end; x += kLanes) {
    const Float4 intensity = Intensity(segment, x, dy);
    for (size_t c = 0; c < 3; ++c) {
      float* const out = rows[c] + (x - x0);
      const Float4 added = sign * segment.color[c] * intensity;
      if (x + kLanes <= end) {
        Store(added + Load(out), out);
      } else {
        const auto lanes = ToLanes(added);
        // Fewer than four columns are left, so the lanes are added singly to keep from writing
        // past the range.
        for (size_t lane = 0; lane < end - x; ++lane) out[lane] += lanes[lane];
      }
    }
  }
}

}  // namespace vorn
