/*
 * Blurs the LF image over 3x3 neighbourhoods to hide quantisation steps, but only where the blur
 * stays close to the decoded values. How far it moves a value is measured in quantisation steps,
 * and the largest move of the three channels sets one strength for all of them. The outermost rows
 * and columns lack neighbours and are copied. Results go to a second image, so that no blur reads
 * values already smoothed.
 */
#include "vorn/frame/vardct/lf_smoothing.h"

#include <algorithm>
#include <utility>

#include "vorn/base/simd.h"

namespace vorn {
namespace {

// One centre, four sides and four corners add up to 1, so flat areas keep their value.
constexpr float kCenterWeight = 0.052262723f;
constexpr float kSideWeight = 0.2034514f;
constexpr float kCornerWeight = 0.03348292f;

// Columns smoothed at once, through a buffer.
constexpr size_t kSpanSize = 64;

// Reads one value to each side and one row above and below, so `center` must not lie on the
// border.
VORN_INLINE Float4 Blur(const float* center, size_t stride) {
  const float* above = center - stride;
  const float* below = center + stride;
  const Float4 sides = (Load(center - 1) + Load(center + 1)) + (Load(above) + Load(below));
  const Float4 corners = (Load(above - 1) + Load(above + 1)) + (Load(below - 1) + Load(below + 1));
  return sides * kSideWeight + Load(center) * kCenterWeight + corners * kCornerWeight;
}

// Smooths `count` (at most kSpanSize) values of row y from column x0 on, none of them in the
// outermost rows or columns. Whole vectors are computed, but only `count` values stored.
void SmoothSpan(const std::array<float, 3>& lf_steps, const FloatImage& lf, size_t x0, size_t count,
                size_t y, FloatImage& out) {
  float span[3][kSpanSize];
  const float* in_rows[3] = {lf.Row(0, y) + x0, lf.Row(1, y) + x0, lf.Row(2, y) + x0};
  for (size_t x = 0; x < count; x += kLanes) {
    Float4 center[3];
    Float4 change[3];
    // Starting at 0.5 caps the strength at 3 - 4 * 0.5 = 1, so small changes are applied in full
    // and never exaggerated.
    Float4 gap = 0.5f;
    for (size_t c = 0; c < 3; ++c) {
      center[c] = Load(in_rows[c] + x);
      change[c] = Blur(in_rows[c] + x, lf.stride()) - center[c];
      gap = AtLeast(Abs(change[c] / lf_steps[c]), gap);
    }
    // Fades from full to no smoothing: a gap of 0.6 steps gives 0.6, and 0.75 or more gives 0. A
    // larger change is taken for real detail and kept.
    const Float4 strength = AtLeast(3.0f - gap * 4.0f, 0.0f);
    for (size_t c = 0; c < 3; ++c) Store(center[c] + change[c] * strength, span[c] + x);
  }
  // The last vector may hold results past `count`. The buffer keeps them out of the image, where
  // those columns may belong to the border or to another rectangle.
  for (size_t c = 0; c < 3; ++c) std::copy_n(span[c], count, out.Row(c, y) + x0);
}

void CopyRect(const FloatImage& from, const Rect& rect, FloatImage& to) {
  for (size_t c = 0; c < 3; ++c) {
    for (size_t y = 0; y < rect.ysize; ++y) {
      std::copy_n(rect.Row(from[c], y), rect.xsize, rect.Row(to[c], y));
    }
  }
}

}  // namespace

void SmoothLfRect(const std::array<float, 3>& lf_steps, const FloatImage& lf, const Rect& rect,
                  FloatImage* smoothed) {
  const size_t xsize = lf.xsize();
  const size_t ysize = lf.ysize();
  // Such an image is all border. Returning here also keeps the unsigned sizes below from reaching
  // 0 or wrapping.
  if (xsize < 3 || ysize < 3) return CopyRect(lf, rect, *smoothed);
  const Rect inner = rect.Intersection({1, 1, xsize - 2, ysize - 2});
  for (size_t y = rect.y0; y < rect.y1(); ++y) {
    // The emptiness test covers a rectangle with nothing but border columns, whose rows are then
    // copied whole.
    const bool is_inner = y >= inner.y0 && y < inner.y1() && !inner.empty();
    if (!is_inner) {
      CopyRect(lf, {rect.x0, y, rect.xsize, 1}, *smoothed);
      continue;
    }
    // One value is enough, since the inner area starts at column 1 and just column 0 can be left
    // of it. The last column is handled alike below.
    if (rect.x0 < inner.x0) CopyRect(lf, {rect.x0, y, 1, 1}, *smoothed);
    // For an image 130 wide, columns 1 to 128 are done as two spans of 64.
    for (size_t x = inner.x0; x < inner.x1(); x += kSpanSize) {
      SmoothSpan(lf_steps, lf, x, std::min(kSpanSize, inner.x1() - x), y, *smoothed);
    }
    if (rect.x1() > inner.x1()) CopyRect(lf, {rect.x1() - 1, y, 1, 1}, *smoothed);
  }
}

Status SmoothDcAdaptively(const std::array<float, 3>& lf_steps, RunnerHandle runner,
                          FloatImage* lf) {
  const size_t xsize = lf->xsize();
  const size_t ysize = lf->ysize();
  if (xsize < 3 || ysize < 3) return Status::Ok();
  // The input is replaced only after all rows succeed, so a failed allocation or run leaves it
  // unchanged.
  VORN_TRY_ASSIGN(FloatImage smoothed, FloatImage::Create(lf->memory(), xsize, ysize));
  VORN_TRY(RunParallel(runner, ysize, NoopThreadInit, [&](uint32_t row, size_t /*thread*/) {
    // Rows can run in any order, as each task writes its own row and the shared input is only
    // read.
    SmoothLfRect(lf_steps, *lf, {0, row, xsize, 1}, &smoothed);
  }));
  *lf = std::move(smoothed);
  return Status::Ok();
}

}  // namespace vorn
