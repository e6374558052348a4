/*
 * Each output row is computed on its own from five input rows, mirrored at the top and bottom, so
 * rows can run in parallel. Within a row, blocks of four samples load directly from the plane
 * where the window fits, and go through a mirrored copy at the sides. What is left over, or a very
 * narrow plane, is done one sample at a time.
 */
#include "vorn/analysis/separable_convolution.h"

#include <cstdlib>

#include "vorn/analysis/window5x5.h"
#include "vorn/base/simd.h"

namespace vorn {
namespace {

// Planes narrower than this go sample by sample.
constexpr size_t kMinWideXSize = 6;

// `load(row, dx)` gives the four samples of a row that lie dx beside the four outputs.
template <typename LoadFrom>
VORN_INLINE Float4 ConvolveBlock(const WindowRows& rows, const SeparableKernel5x5& kernel,
                                 LoadFrom load) {
  const auto row_sum = [&](int dy) VORN_INLINE_LAMBDA {
    return SymmetricRowSum([&](int dx) VORN_INLINE_LAMBDA { return load(rows[dy + 2], dx); },
                           kernel.horizontal[0], kernel.horizontal[1], kernel.horizontal[2]);
  };
  return SymmetricRowSum(row_sum, kernel.vertical[0], kernel.vertical[1], kernel.vertical[2]);
}

// Copies columns x - 2 to x + 5 of the five rows into a small window, mirroring those outside the
// plane. As the window rows start 2 in, dx = -2 loads entries 0 to 3 and dx = 2 loads entries 4 to
// 7.
Float4 ConvolveEdgeBlock(const WindowRows& rows, const SeparableKernel5x5& kernel, size_t x,
                         size_t xsize) {
  float window[5][kLanes + 4];
  WindowRows window_rows;
  for (size_t r = 0; r < 5; ++r) {
    for (size_t i = 0; i < kLanes + 4; ++i) window[r][i] = rows[r][MirroredIndex(x + i, -2, xsize)];
    window_rows[r] = window[r] + 2;
  }
  return ConvolveBlock(window_rows, kernel,
                       [](const float* row, int dx) { return Load(row + dx); });
}

// Sums the 25 products in another order than ConvolveBlock, so the last bits of the two results
// may differ.
float ConvolveSample(const WindowRows& rows, const SeparableKernel5x5& kernel, size_t x,
                     size_t xsize) {
  float sum = 0;
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      const float sample = rows[dy + 2][MirroredIndex(x, dx, xsize)];
      sum += kernel.horizontal[std::abs(dx)] * sample * kernel.vertical[std::abs(dy)];
    }
  }
  return sum;
}

void ConvolveSeparableRow(const WindowRows rows, const SeparableKernel5x5 kernel, size_t xsize,
                          float* out) {
  size_t x = 0;
  if (xsize >= kMinWideXSize) {
    Store(ConvolveEdgeBlock(rows, kernel, 0, xsize), out);
    // A block reads up to column x + 5, hence the 2 in the bound. With xsize 13, the edge block
    // gives 0 to 3, this loop 4 to 7, the second edge block 8 to 11 and the last loop 12.
    for (x = kLanes; x + kLanes + 2 <= xsize; x += kLanes) {
      const auto load = [x](const float* row, int dx) { return Load(row + x + dx); };
      Store(ConvolveBlock(rows, kernel, load), out + x);
    }
    if (x + kLanes <= xsize) {
      Store(ConvolveEdgeBlock(rows, kernel, x, xsize), out + x);
      x += kLanes;
    }
  }
  for (; x < xsize; ++x) out[x] = ConvolveSample(rows, kernel, x, xsize);
}

}  // namespace

Status Convolve5x5Separable(const FloatPlane& in, const SeparableKernel5x5& kernel,
                            RunnerHandle runner, FloatPlane* out) {
  // In place, a row would be overwritten while its neighbours still need it.
  VORN_ASSERT(&in != out);
  VORN_REQUIRE(SameSize(in, *out));
  if (in.empty()) return Status::Ok();
  return RunParallel(runner, in.ysize(), NoopThreadInit, [&](uint32_t y, size_t) {
    ConvolveSeparableRow(MirroredRows(in, y), kernel, in.xsize(), out->Row(y));
  });
}

}  // namespace vorn
