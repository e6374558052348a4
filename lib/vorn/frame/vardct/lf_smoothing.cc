#include "vorn/frame/vardct/lf_smoothing.h"

#include <algorithm>
#include <utility>

#include "vorn/base/simd.h"

namespace vorn {
namespace {

constexpr float kCenterWeight = 0.052262723f;
constexpr float kSideWeight = 0.2034514f;
constexpr float kCornerWeight = 0.03348292f;

VORN_INLINE Float4 Blur(const float* center, size_t stride) {
  const float* above = center - stride;
  const float* below = center + stride;
  const Float4 sides = (Load(center - 1) + Load(center + 1)) + (Load(above) + Load(below));
  const Float4 corners = (Load(above - 1) + Load(above + 1)) + (Load(below - 1) + Load(below + 1));
  return sides * kSideWeight + Load(center) * kCenterWeight + corners * kCornerWeight;
}

// The last vector may run over the last column into the row's padding.
void SmoothRow(const std::array<float, 3>& lf_steps, const FloatImage& lf, size_t y,
               FloatImage& out) {
  const size_t last = lf.xsize() - 1;
  const float* in_rows[3] = {lf.Row(0, y), lf.Row(1, y), lf.Row(2, y)};
  float* out_rows[3] = {out.Row(0, y), out.Row(1, y), out.Row(2, y)};
  for (size_t x = 1; x < last; x += kLanes) {
    Float4 center[3];
    Float4 change[3];
    Float4 gap = 0.5f;
    for (size_t c = 0; c < 3; ++c) {
      center[c] = Load(in_rows[c] + x);
      change[c] = Blur(in_rows[c] + x, lf.stride()) - center[c];
      gap = AtLeast(Abs(change[c] / lf_steps[c]), gap);
    }
    const Float4 strength = AtLeast(3.0f - gap * 4.0f, 0.0f);
    for (size_t c = 0; c < 3; ++c) Store(center[c] + change[c] * strength, out_rows[c] + x);
  }
  for (size_t c = 0; c < 3; ++c) {
    out_rows[c][0] = in_rows[c][0];
    out_rows[c][last] = in_rows[c][last];
  }
}

}  // namespace

Status SmoothDcAdaptively(const std::array<float, 3>& lf_steps, RunnerHandle runner,
                          FloatImage* lf) {
  const size_t xsize = lf->xsize();
  const size_t ysize = lf->ysize();
  if (xsize < 3 || ysize < 3) return Status::Ok();
  VORN_TRY_ASSIGN(FloatImage smoothed, FloatImage::Create(lf->memory(), xsize, ysize));
  for (size_t c = 0; c < 3; ++c) {
    for (const size_t y : {size_t{0}, ysize - 1})
      std::copy_n(lf->Row(c, y), xsize, smoothed.Row(c, y));
  }
  VORN_TRY(RunParallel(runner, ysize - 2, NoopThreadInit, [&](uint32_t row, size_t /*thread*/) {
    SmoothRow(lf_steps, *lf, row + 1, smoothed);
  }));
  *lf = std::move(smoothed);
  return Status::Ok();
}

}  // namespace vorn
