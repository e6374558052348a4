// Convolves a plane with a 5x5 kernel that has all the symmetries of a square.

#pragma once

#include "vorn/base/parallel.h"
#include "vorn/base/plane.h"
#include "vorn/base/rect.h"
#include "vorn/base/status.h"

namespace vorn {

// The six weights, which are applied as they are, not normalised.
struct SymmetricKernel5x5 {
  float centre;
  float axis1;      // The four samples like (1, 0).
  float axis2;      // The four like (2, 0).
  float diagonal1;  // The four like (1, 1).
  float diagonal2;  // The four like (2, 2).
  float knight;     // The eight like (2, 1).
};

// Convolves `rect` of `in` into `out_rect` of another plane. Around the rectangle it reads the
// plane's own samples, and mirrors only at the plane's edges. Fails unless the rectangles have one
// size and lie inside their planes.
Status Convolve5x5SymmetricRect(const FloatPlane& in, const Rect& rect,
                                const SymmetricKernel5x5& kernel, RunnerHandle runner,
                                FloatPlane* out, const Rect& out_rect);

inline Status Convolve5x5Symmetric(const FloatPlane& in, const Rect& rect,
                                   const SymmetricKernel5x5& kernel, RunnerHandle runner,
                                   FloatPlane* out) {
  return Convolve5x5SymmetricRect(in, rect, kernel, runner, out, Rect::Of(*out));
}

}  // namespace vorn
