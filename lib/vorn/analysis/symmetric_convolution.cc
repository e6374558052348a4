/*
 * Each output sample is a sum over five rows of the input, grouped so that samples sharing a
 * weight are added before they are multiplied. One template, ConvolveAt, serves single samples and
 * vectors alike; the row function picks between them by whether the window stays inside the plane.
 * Rows are independent and run in parallel.
 */
#include "vorn/analysis/symmetric_convolution.h"

#include <algorithm>

#include "vorn/analysis/window5x5.h"
#include "vorn/base/simd.h"

namespace vorn {
namespace {

// `load(row, dx)` gives the sample, or the vector, of a row that lies dx beside the output.
template <typename LoadFrom>
VORN_INLINE auto ConvolveAt(const WindowRows& rows, const SymmetricKernel5x5& k, LoadFrom load) {
  const auto row = [&](int dy) VORN_INLINE_LAMBDA {
    return [&, dy](int dx) VORN_INLINE_LAMBDA { return load(rows[dy + 2], dx); };
  };
  // In the rows at distance 1, dx = 0 lies on an axis, dx = 1 on a diagonal and dx = 2 a knight's
  // move away.
  const auto near = [&](int dy) VORN_INLINE_LAMBDA {
    return SymmetricRowSum(row(dy), k.axis1, k.diagonal1, k.knight);
  };
  // At distance 2 the knight's move is at dx = 1, and dx = 2 is the outer diagonal.
  const auto far = [&](int dy) VORN_INLINE_LAMBDA {
    return SymmetricRowSum(row(dy), k.axis2, k.knight, k.diagonal2);
  };
  const auto middle = SymmetricRowSum(row(0), k.centre, k.axis1, k.axis2);
  return ((middle + far(-2)) + near(-1)) + (far(2) + near(1));
}

// Columns `begin` to `end` of a plane `xsize` wide.
void ConvolveSymmetricRow(const WindowRows rows, const SymmetricKernel5x5 kernel, size_t begin,
                          size_t end, size_t xsize, float* out) {
  size_t x = begin;
  const auto sample_by_sample_until = [&](size_t limit) {
    for (; x < limit; ++x) {
      const auto load = [&](const float* row, int dx) { return row[MirroredIndex(x, dx, xsize)]; };
      out[x - begin] = ConvolveAt(rows, kernel, load);
    }
  };
  // Columns 0 and 1 need mirroring on the left. A rectangle that begins at column 2 or later skips
  // this.
  sample_by_sample_until(std::min<size_t>(2, end));
  // The first bound keeps the store inside the rectangle, the second keeps the loads inside the
  // plane. For columns 0 to 12 of a plane 12 wide, vectors start at 2 and 6, and columns 10 and 11
  // are left for the last call.
  for (; x + kLanes <= end && x + kLanes + 2 <= xsize; x += kLanes) {
    const auto load = [x](const float* row, int dx) { return Load(row + x + dx); };
    Store(ConvolveAt(rows, kernel, load), out + (x - begin));
  }
  sample_by_sample_until(end);
}

}  // namespace

Status Convolve5x5SymmetricRect(const FloatPlane& in, const Rect& rect,
                                const SymmetricKernel5x5& kernel, RunnerHandle runner,
                                FloatPlane* out, const Rect& out_rect) {
  VORN_ASSERT(&in != out);
  VORN_REQUIRE(rect.xsize == out_rect.xsize && rect.ysize == out_rect.ysize);
  VORN_REQUIRE(rect.FitsIn(in.xsize(), in.ysize()) && out_rect.FitsIn(out->xsize(), out->ysize()));
  if (rect.empty()) return Status::Ok();
  return RunParallel(runner, rect.ysize, NoopThreadInit, [&](uint32_t y, size_t) {
    // Rows are mirrored against the whole plane, so the row above the rectangle is a real one if
    // there is one.
    ConvolveSymmetricRow(MirroredRows(in, rect.y0 + y), kernel, rect.x0, rect.x1(), in.xsize(),
                         out_rect.Row(*out, y));
  });
}

}  // namespace vorn
