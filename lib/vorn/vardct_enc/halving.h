// Halving of an image that the decoder will enlarge again with its default 2x upsampling.
//
// Both functions replace `image` by one of half the size, rounded up, with room to be padded to
// whole blocks.

#pragma once

#include "vorn/base/plane.h"
#include "vorn/base/status.h"

namespace vorn {

// One pass of a sharpening kernel, with its ringing clamped.
Status HalveImageSimple(FloatImage* image);

// Starts from the simple result and corrects it by what its upsampling misses of the original.
Status HalveImageRefined(FloatImage* image);

}  // namespace vorn
