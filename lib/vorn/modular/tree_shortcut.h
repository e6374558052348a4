// Skips the upper levels of a walk. Their splits cut the values of a few properties into a grid,
// and a table gives for each cell the deepest node that all of its samples pass. Unlike the steps
// of a walk, the lookups along the axes do not wait for each other.

#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "vorn/base/managed_array.h"
#include "vorn/modular/flat_tree.h"

namespace vorn {

class TreeShortcut {
 public:
  static constexpr size_t kNumAxes = 4;

  // Builds no grid unless it pays for a channel of `num_samples`.
  Status Init(const FlatTree& tree, uint64_t num_samples);

  // The index of the node at which the walk for these properties can start.
  VORN_INLINE size_t StartNode(const int32_t* properties) const {
    if (cells_.empty()) return 0;
    size_t cell = 0;
    VORN_UNROLL
    for (size_t axis = 0; axis < kNumAxes; ++axis) {
      const int32_t value = std::min(std::max(properties[properties_[axis]], kLowest), kHighest);
      cell += offsets_[axis * kValuesPerAxis + (value - kLowest)];
    }
    return cells_[cell];
  }

 private:
  class Builder;

  // Values beyond these behave like them, so only splits between them can be part of the grid.
  static constexpr int32_t kLowest = -512;
  static constexpr int32_t kHighest = 511;
  static constexpr size_t kValuesPerAxis = kHighest - kLowest + 1;

  std::array<uint8_t, kNumAxes> properties_{};
  // By axis and value, what it contributes to the index of the cell.
  ManagedArray<uint16_t> offsets_;
  ManagedArray<uint16_t> cells_;
};

}  // namespace vorn
