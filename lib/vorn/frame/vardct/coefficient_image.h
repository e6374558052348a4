// The quantised HF coefficients of a frame: three planes (X, Y, B) with one row per group. A row
// holds the group's varblocks one after the other, in the raster order of their first blocks, each
// in its coefficient layout.

#pragma once

#include <vorn/memory_manager.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "vorn/base/plane.h"
#include "vorn/base/status.h"
#include "vorn/headers/frame_sizes.h"

namespace vorn {

template <typename Sample>
using CoefficientImage = ThreePlaneImage<Sample>;
using CoefficientImage16 = CoefficientImage<int16_t>;
using CoefficientImage32 = CoefficientImage<int32_t>;

// With rows just long enough for the frame's largest group. The samples are not cleared.
template <typename Sample>
ValueOrStatus<CoefficientImage<Sample>> CreateCoefficientImage(const VornMemoryManager* memory,
                                                               const FrameSizes& sizes) {
  const size_t blocks_per_group = std::min(sizes.xsize_blocks, kGroupDimInBlocks) *
                                  std::min(sizes.ysize_blocks, kGroupDimInBlocks);
  return CoefficientImage<Sample>::Create(memory, blocks_per_group * kBlockSize, sizes.num_groups);
}

}  // namespace vorn
