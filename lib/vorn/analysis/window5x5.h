// The 5x5 neighbourhood of a sample in a plane that is mirrored at its edges.

#pragma once

#include <array>
#include <cstddef>

#include "vorn/base/integer_math.h"
#include "vorn/base/plane.h"

namespace vorn {

inline size_t MirroredIndex(size_t position, int offset, size_t size) {
  return static_cast<size_t>(
      MirrorCoordinate(static_cast<ptrdiff_t>(position) + offset, static_cast<ptrdiff_t>(size)));
}

// Rows y - 2 to y + 2.
using WindowRows = std::array<const float*, 5>;

inline WindowRows MirroredRows(const FloatPlane& plane, size_t y) {
  WindowRows rows;
  for (int dy = -2; dy <= 2; ++dy) rows[dy + 2] = plane.Row(MirroredIndex(y, dy, plane.ysize()));
  return rows;
}

// One row of a kernel that is symmetric from left to right. `at(dx)` gives a sample, or a vector of
// them.
template <typename At>
VORN_INLINE auto SymmetricRowSum(At at, float centre, float near, float far) {
  return (at(0) * centre + (at(-1) + at(1)) * near) + (at(-2) + at(2)) * far;
}

}  // namespace vorn
