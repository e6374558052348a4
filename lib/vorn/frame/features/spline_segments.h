// A spline is drawn as a string of Gaussian dabs, one per unit of its length: its segments.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vorn/base/managed_vector.h"
#include "vorn/base/status.h"
#include "vorn/frame/features/quantized_spline.h"

namespace vorn {

struct SplineSegment {
  SplinePoint centre;
  float inverse_sigma;
  float amplitude;  // Sigma times the segment's length, over 4.
  std::array<float, 3> color;
  // The columns x0 to x1 - 1 and rows y0 to y1 - 1 of the image in which it is visible.
  uint32_t x0;
  uint32_t x1;
  uint32_t y0;
  uint32_t y1;
};

// Appends those segments of `spline` that touch an image of `xsize` x `ysize`.
Status AppendSplineSegments(const DequantizedSpline& spline, size_t xsize, size_t ysize,
                            ManagedVector<SplineSegment>* segments);

// Adds `sign` (1 or -1) times the segment to columns x0 to x1 - 1 of row `y`. The rows point at
// column x0.
void DrawSplineSegment(const SplineSegment& segment, float sign, size_t y, size_t x0, size_t x1,
                       const std::array<float*, 3>& rows);

}  // namespace vorn
