// Makes fully transparent pixels cheap to code, since nobody sees their colour.

#pragma once

#include "vorn/base/plane.h"

namespace vorn {

// Where `alpha` is 0, the colour becomes 0 for lossless coding. For lossy coding it becomes a mean
// of its neighbours, which leaves no edge for the transforms to ring at.
void ReplaceInvisibleColor(FloatImage& image, const FloatPlane& alpha, bool lossless);

}  // namespace vorn
