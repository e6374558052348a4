// Sharpening that the decoder's Gabor-like smoothing approximately undoes.

#pragma once

#include <array>

#include "vorn/base/parallel.h"
#include "vorn/base/plane.h"
#include "vorn/base/rect.h"
#include "vorn/base/status.h"

namespace vorn {

// A weight of 1 suits the default smoothing and 0 changes nothing. Afterwards only `rect` and a
// margin of three samples around it are defined.
Status InverseGaborLikeFilter(FloatImage* image, const Rect& rect,
                              const std::array<float, 3>& weights, RunnerHandle runner);

}  // namespace vorn
