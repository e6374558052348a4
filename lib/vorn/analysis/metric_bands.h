// The first half of the perceptual metric: an image in the metric's own channels X, Y and B, split
// by spatial frequency.

#pragma once

#include <array>
#include <cstddef>

#include "vorn/base/plane.h"
#include "vorn/base/status.h"

namespace vorn {

inline constexpr size_t kMetricX = 0;
inline constexpr size_t kMetricY = 1;
inline constexpr size_t kMetricB = 2;

struct FrequencyBands {
  static ValueOrStatus<FrequencyBands> Create(const VornMemoryManager* memory, size_t xsize,
                                              size_t ysize);

  // Within the size that the bands were created with.
  Status SetSize(size_t xsize, size_t ysize);

  size_t xsize() const { return low.xsize(); }
  size_t ysize() const { return low.ysize(); }

  // The eye resolves no fine detail in B.
  std::array<FloatPlane, 2> ultra_high;
  std::array<FloatPlane, 2> high;
  FloatImage mid;
  FloatImage low;
};

// `linear` is linear sRGB, with 1 at `intensity_target` nits, and has the size of `bands`.
Status ComputeFrequencyBands(const FloatImage& linear, float intensity_target,
                             FrequencyBands* bands);

}  // namespace vorn
