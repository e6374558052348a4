// The Gaussian blurs of the perceptual metric.

#pragma once

#include "vorn/base/plane.h"
#include "vorn/base/status.h"

namespace vorn {

// The kernel reaches 2.25 sigma, rounded down, and only the radii that the metric needs exist: 2,
// 3, 6, 7 and 16. Radius 2 mirrors the plane at its edges and cannot work in place. The others
// leave out what lies outside and renormalise the remaining weights, and `out` may be `in`.
Status BlurPlane(const FloatPlane& in, float sigma, FloatPlane* out);

}  // namespace vorn
