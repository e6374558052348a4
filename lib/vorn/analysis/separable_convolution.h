// Convolves a plane with a 5x5 kernel that is the product of a horizontal and a vertical one.

#pragma once

#include <array>

#include "vorn/base/parallel.h"
#include "vorn/base/plane.h"
#include "vorn/base/status.h"

namespace vorn {

// The weights at distance 0, 1 and 2 from the centre. They are applied as they are, not normalised.
struct SeparableKernel5x5 {
  std::array<float, 3> horizontal;
  std::array<float, 3> vertical;
};

// Mirrors `in` at its edges. `out` is another plane; it fails unless that has the same size.
Status Convolve5x5Separable(const FloatPlane& in, const SeparableKernel5x5& kernel,
                            RunnerHandle runner, FloatPlane* out);

}  // namespace vorn
