// Part of a channel in memory, addressed by the channel's own coordinates.

#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn {

struct RowView {
  float* At(size_t x, size_t y) const { return first + ((y - y0) & row_mask) * stride + (x - x0); }

  // The sample (x0, y0). Either may lie before the image, and has then wrapped around.
  float* first;
  size_t x0;
  size_t y0;
  size_t stride;
  // A ring of 2^n rows has 2^n - 1.
  size_t row_mask = SIZE_MAX;
};

}  // namespace vorn
