// Adaptive LF smoothing of one group at a time, in place, while other LF groups are still being
// decoded and other groups smoothed.
//
// Smoothing a group reads the blocks around it, which the groups beside it may have smoothed
// already. So the first and last row and column of blocks of every group are kept aside as they
// were decoded, and read from there.

#pragma once

#include <vorn/memory_manager.h>

#include <array>
#include <cstddef>

#include "vorn/base/plane.h"
#include "vorn/base/rect.h"
#include "vorn/base/status.h"
#include "vorn/headers/frame_sizes.h"

namespace vorn {

class GroupLfSmoothing {
 public:
  // What smoothing one group needs; one for each thread.
  struct Scratch {
    FloatImage with_border;
    FloatImage smoothed;
  };

  Status Init(const VornMemoryManager* memory, const FrameSizes& sizes);

  // Keeps the edges of the groups in an LF group, once that is in `lf`.
  void KeepEdges(const FloatImage& lf, const Rect& lf_group_blocks);

  // Smooths the group's part of `lf` as SmoothDcAdaptively smooths the whole. Every LF group
  // that the group's blocks or those around them lie in must have had its edges kept.
  Status Smooth(const std::array<float, 3>& lf_steps, size_t group, Scratch& scratch,
                FloatImage* lf) const;

 private:
  size_t EdgeOfGroup(size_t i, bool last, size_t num_blocks) const;

  // The first and the last row of blocks of each row of groups.
  const float* EdgeRow(size_t c, size_t group_row, bool last) const {
    return rows_.Row(c, 2 * group_row + last);
  }
  // The first and the last column of each column of groups, as a row.
  const float* EdgeColumn(size_t c, size_t group_column, bool last) const {
    return columns_.Row(c, 2 * group_column + last);
  }

  FrameSizes sizes_;
  size_t group_blocks_ = 0;
  FloatImage rows_;
  FloatImage columns_;
};

}  // namespace vorn
