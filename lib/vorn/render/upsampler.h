// Enlargement by 2, 4 or 8 with the 5x5 kernels of ISO/IEC 18181-1. Each result is clamped to the
// range of the 25 samples that it comes from.

#pragma once

#include <array>
#include <cstddef>

#include "vorn/headers/transform_data.h"

namespace vorn {

class Upsampler {
 public:
  static constexpr int kBorder = 2;
  static constexpr int kKernelDim = 2 * kBorder + 1;
  static constexpr size_t kNumTaps = kKernelDim * kKernelDim;
  using Kernel = std::array<float, kNumTaps>;

  // The factor is 2^shift, with `shift` from 1 to 3.
  Upsampler(const TransformDataHeader& weights, int shift);

  int shift() const { return shift_; }

  // Turns the middle one of the five rows `in` into the 2^shift rows `out`. `xsize` counts input
  // samples and is rounded up to whole vectors; kBorder more are read on either side.
  void UpsampleRow(const float* const* in, size_t xsize, float* const* out) const;

 private:
  int shift_;
  // One for each position in an enlarged sample, row by row.
  std::array<Kernel, 64> kernels_{};
};

}  // namespace vorn
