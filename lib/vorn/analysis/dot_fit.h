// Decides whether a blob is a dot, by fitting a Gaussian ellipse to it.

#pragma once

#include <cstddef>

#include "vorn/analysis/patch_candidate.h"
#include "vorn/base/plane.h"
#include "vorn/base/rect.h"
#include "vorn/base/status.h"

namespace vorn {

// An XYB image and a smoothed copy, of which the top-left `xsize` x `ysize` pixels count.
struct DetailImage {
  float Detail(size_t c, size_t x, size_t y) const {
    return xyb.Row(c, y)[x] - smooth.Row(c, y)[x];
  }

  const FloatImage& xyb;
  const FloatImage& smooth;
  size_t xsize;
  size_t ysize;
};

// `box` bounds the blob and `peak` is its strongest pixel. Fails if the fit is not a number.
ValueOrStatus<bool> FitsGaussianDot(const DetailImage& image, const Rect& box, PixelPosition peak);

}  // namespace vorn
