/*
 * Turns a coded spline into control points and DCT coefficients for drawing, and keeps a running
 * total of the area that the splines cover. Dequantize first rebuilds the points, then passes
 * their summed step lengths to ChargeArea, and scales the coefficients only if the spline fits the
 * limit. One SplineDequantizer has to serve all splines of a frame, since the area adds up across
 * calls.
 */
#include "vorn/frame/features/quantized_spline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "vorn/base/integer_math.h"

namespace vorn {
namespace {

constexpr std::array<float, 3> kColorWeights = {0.0042f, 0.075f, 0.07f};
constexpr float kSigmaWeight = 0.3333f;

// Both branches give 1 at 0, and the result stays positive: 8 gives 1 / 2 = 0.5, and -8 gives 1 +
// 1 = 2.
float InverseQuant(int32_t adjustment) {
  const float eighths = 0.125f * static_cast<float>(adjustment);
  return adjustment >= 0 ? 1.0f / (1.0f + eighths) : 1.0f - eighths;
}

uint64_t AreaLimit(uint64_t image_area) {
  constexpr uint64_t kBase = uint64_t{1} << 32;
  constexpr uint64_t kCeiling = uint64_t{1} << 42;
  // The inner minimum keeps the product at 2^52 or less, so it cannot overflow. An image of 2^20
  // pixels gets 2^30 + 2^32.
  return std::min(1024 * std::min(image_area, kCeiling) + kBase, kCeiling);
}

// Returns the Manhattan length of the polygon through the control points.
ValueOrStatus<uint64_t> ListControlPoints(const QuantizedSpline& spline,
                                          ManagedVector<SplinePoint>* points) {
  points->Clear();
  VORN_TRY(points->Reserve(spline.deltas.size() + 1));
  const auto append = [&](int64_t x, int64_t y) {
    VORN_REQUIRE(InSplineRange(x, y));
    points->PushBackReserved({static_cast<float>(x), static_cast<float>(y)});
    return Status::Ok();
  };

  int64_t x = SaturatingCast<int32_t>(std::round(spline.start.x));
  int64_t y = SaturatingCast<int32_t>(std::round(spline.start.y));
  VORN_TRY(append(x, y));
  int64_t step_x = 0;
  int64_t step_y = 0;
  uint64_t length = 0;
  // A delta changes the step, not the point. From (10, 10), deltas (3, 0) and (1, 2) give steps
  // (3, 0) and (4, 2), so the points (13, 10) and (17, 12) and a length of 3 + 6 = 9.
  for (const SplineDelta& delta : spline.deltas) {
    step_x += delta.dx;
    step_y += delta.dy;
    VORN_REQUIRE(InSplineRange(step_x, step_y) && (step_x != 0 || step_y != 0));
    length += std::abs(step_x) + std::abs(step_y);
    x += step_x;
    y += step_y;
    VORN_TRY(append(x, y));
  }
  return length;
}

}  // namespace

SplineDequantizer::SplineDequantizer(int32_t quantization_adjustment, float y_to_x, float y_to_b,
                                     uint64_t image_area)
    : inverse_quant_(InverseQuant(quantization_adjustment)),
      y_to_x_(y_to_x),
      y_to_b_(y_to_b),
      area_limit_(AreaLimit(image_area)) {}

Status SplineDequantizer::Dequantize(const QuantizedSpline& spline, DequantizedSpline* result) {
  VORN_TRY_ASSIGN(const uint64_t length, ListControlPoints(spline, &result->control_points));
  VORN_TRY(ChargeArea(spline, length));

  auto& color = result->color_dct;
  for (size_t c = 0; c < 3; ++c) color[c] = DequantizeDct(spline.color_dct[c], kColorWeights[c]);
  for (size_t i = 0; i < kSplineDctSize; ++i) {
    // Needs channel 1 in its dequantized form, so the loop over the channels has to finish first.
    color[0][i] += y_to_x_ * color[1][i];
    color[2][i] += y_to_b_ * color[1][i];
  }
  result->sigma_dct = DequantizeDct(spline.sigma_dct, kSigmaWeight);
  return Status::Ok();
}

SplineDct SplineDequantizer::DequantizeDct(const std::array<int32_t, kSplineDctSize>& dct,
                                           float weight) const {
  constexpr float kSqrtHalf = 0.70710677f;
  SplineDct result;
  for (size_t i = 0; i < kSplineDctSize; ++i) {
    result[i] = static_cast<float>(dct[i]) * (i == 0 ? kSqrtHalf : 1.0f) * weight * inverse_quant_;
  }
  return result;
}

float SplineDequantizer::Magnitude(int32_t coefficient) const {
  return std::ceil(inverse_quant_ * std::abs(static_cast<float>(coefficient)));
}

// Brighter splines stay visible further from their centre.
uint32_t SplineDequantizer::LogColorMagnitude(const QuantizedSpline& spline) const {
  // These sums can outgrow 64-bit integers.
  std::array<double, 3> sums{};
  for (size_t c = 0; c < 3; ++c) {
    for (const int32_t coefficient : spline.color_dct[c]) sums[c] += Magnitude(coefficient);
  }
  sums[0] += std::ceil(std::abs(y_to_x_)) * sums[1];
  sums[2] += std::ceil(std::abs(y_to_b_)) * sums[1];
  // The floor of 1.0 keeps a spline without colour from passing 0 to BitWidth, whose result
  // ChargeArea divides by.
  return BitWidth(SaturatingCast<uint64_t>(std::max({1.0, sums[0], sums[1], sums[2]})));
}

Status SplineDequantizer::ChargeArea(const QuantizedSpline& spline, uint64_t manhattan_length) {
  VORN_REQUIRE(manhattan_length <= area_limit_);
  const uint32_t log_color = LogColorMagnitude(spline);

  // One coefficient this large exceeds the limit by itself; capping there keeps the sum in range.
  const float max_width =
      std::ceil(std::sqrt(static_cast<float>(area_limit_) / static_cast<float>(log_color) /
                          static_cast<float>(std::max<uint64_t>(1, manhattan_length))));
  uint64_t area_per_length = 0;
  for (const int32_t coefficient : spline.sigma_dct) {
    // With a width of at least 1, even a zero coefficient has a cost. A magnitude of 3 with a
    // log_color of 5 adds 9 * 5 = 45 per unit of length.
    const auto width =
        static_cast<uint64_t>(std::min(max_width, std::max(1.0f, Magnitude(coefficient))));
    area_per_length += width * width * log_color;
  }
  area_ += area_per_length * manhattan_length;
  VORN_REQUIRE(area_ <= area_limit_);
  return Status::Ok();
}

}  // namespace vorn
