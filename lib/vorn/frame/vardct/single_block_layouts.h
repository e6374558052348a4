// How the single-block kinds other than DCT8X8 interleave their parts in one 8x8 coefficient
// matrix. The means of the parts are combined so that coefficient 0 is the mean of the block.

#pragma once

#include <array>
#include <cstddef>

#include "vorn/frame/vardct/transform_kind.h"

namespace vorn {

inline constexpr size_t kQuarterSize = kBlockSize / 4;
inline constexpr size_t kHalfSize = kBlockSize / 2;

// Where the samples of quarter (y, x) start.
constexpr size_t QuarterOffset(size_t y, size_t x, size_t stride) { return 4 * (y * stride + x); }

// Coefficient i of quarter (y, x): the quarters take turns in both directions.
constexpr size_t QuarterPosition(size_t y, size_t x, size_t i) {
  return (y + 2 * (i / 4)) * kBlockDim + x + 2 * (i % 4);
}

// Coefficient i of half y: the halves take turns row by row.
constexpr size_t HalfPosition(size_t y, size_t i) {
  return (y + 2 * (i / kBlockDim)) * kBlockDim + i % kBlockDim;
}

// IDENTITY codes a quarter relative to this sample, whose slot holds the residual of sample 0.
inline constexpr size_t kIdentityPivot = 5;

// Its own inverse, but for a factor of 4.
template <typename Value>
constexpr std::array<Value, 4> Hadamard2x2(Value a, Value b, Value c, Value d) {
  return {a + b + c + d, a + b - c - d, a - b + c - d, a - b - c + d};
}

// The quarter that an AFV kind codes in the AFV basis, mirrored so that the basis starts in the
// block's corner. The quarter beside it is a 4x4 DCT, and the other half a 4x8 one.
struct AfvCorner {
  size_t y;
  size_t x;
};

constexpr AfvCorner CornerOf(TransformKind afv_kind) {
  const size_t index = static_cast<size_t>(afv_kind) - static_cast<size_t>(TransformKind::kAfv0);
  return {index / 2, index % 2};
}

}  // namespace vorn
