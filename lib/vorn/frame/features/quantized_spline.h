// One spline, as it is coded and as it is drawn.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vorn/base/managed_vector.h"
#include "vorn/base/status.h"

namespace vorn {

// Colour and width vary along a spline, and are each given as this many DCT coefficients.
inline constexpr size_t kSplineDctSize = 32;

// Holds for every control point and every step between two, so that floats represent them exactly.
constexpr bool InSplineRange(int64_t x, int64_t y) {
  constexpr int64_t kLimit = 1 << 23;
  return x > -kLimit && x < kLimit && y > -kLimit && y < kLimit;
}

struct SplinePoint {
  float x;
  float y;
};

// How much a step between control points differs from the step before.
struct SplineDelta {
  int32_t dx;
  int32_t dy;
};

struct QuantizedSpline {
  SplinePoint start{};
  ManagedVector<SplineDelta> deltas;
  std::array<std::array<int32_t, kSplineDctSize>, 3> color_dct{};
  std::array<int32_t, kSplineDctSize> sigma_dct{};
};

using SplineDct = std::array<float, kSplineDctSize>;

struct DequantizedSpline {
  explicit DequantizedSpline(const VornMemoryManager* memory) : control_points(memory) {}

  ManagedVector<SplinePoint> control_points;
  std::array<SplineDct, 3> color_dct{};
  SplineDct sigma_dct{};
};

// Dequantises the splines of one frame. It keeps an estimate of the area that they cover, and so
// refuses a frame that would take unreasonably long to draw.
class SplineDequantizer {
 public:
  SplineDequantizer(int32_t quantization_adjustment, float y_to_x, float y_to_b,
                    uint64_t image_area);

  // Also fails for control points that are out of range, or the same twice in a row.
  Status Dequantize(const QuantizedSpline& spline, DequantizedSpline* result);

 private:
  SplineDct DequantizeDct(const std::array<int32_t, kSplineDctSize>& dct, float weight) const;
  float Magnitude(int32_t coefficient) const;
  uint32_t LogColorMagnitude(const QuantizedSpline& spline) const;
  Status ChargeArea(const QuantizedSpline& spline, uint64_t manhattan_length);

  float inverse_quant_;
  float y_to_x_;
  float y_to_b_;
  uint64_t area_limit_;
  uint64_t area_ = 0;
};

}  // namespace vorn
