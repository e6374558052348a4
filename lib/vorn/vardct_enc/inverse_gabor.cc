/*
 * Sharpens each channel with a symmetric 5x5 kernel built from that channel's weight, over `rect`
 * grown by a margin and cut to the image.
 */
#include "vorn/vardct_enc/inverse_gabor.h"

#include <algorithm>
#include <utility>

#include "vorn/analysis/symmetric_convolution.h"

namespace vorn {
namespace {

constexpr size_t kMargin = 3;

SymmetricKernel5x5 SharpeningKernel(float weight) {
  // Of the 24 taps around the centre, divided by four.
  constexpr float kSurroundSum = -0.11073836f;
  // Makes the 25 taps sum to 1, so flat areas keep their level; a weight of 0 gives the identity.
  // The floor keeps the divisor positive for weights above about 2.26.
  const float centre = static_cast<float>(1.0 / std::max(1.0 + weight * 4 * kSurroundSum, 1e-5));
  const float scale = weight * centre;
  return {centre,
          scale * -0.09495816f,
          scale * 0.013710005f,
          scale * -0.041031726f,
          scale * -0.0014789064f,
          scale * 0.006510206f};
}

}  // namespace

Status InverseGaborLikeFilter(FloatImage* image, const Rect& rect,
                              const std::array<float, 3>& weights, RunnerHandle runner) {
  const Rect area = rect.Grown(kMargin).ClippedTo(image->xsize(), image->ysize());

  // Each channel is filtered into the storage that the one before has left.
  const FloatPlane& first = (*image)[0];
  // Matches the allocated size, not just the visible one, since this storage becomes a channel's
  // own after the swap.
  VORN_TRY_ASSIGN(FloatPlane spare, FloatPlane::Create(first.memory(), first.allocated_xsize(),
                                                       first.allocated_ysize()));
  VORN_TRY(spare.SetSize(first.xsize(), first.ysize()));
  for (size_t c = 0; c < 3; ++c) {
    VORN_TRY(Convolve5x5SymmetricRect((*image)[c], area, SharpeningKernel(weights[c]), runner,
                                      &spare, area));
    std::swap((*image)[c], spare);
  }
  return Status::Ok();
}

}  // namespace vorn
