// The size of a frame in pixels, blocks, groups and LF groups.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/rect.h"

namespace vorn {

struct FrameHeader;

inline constexpr size_t kBlockDim = 8;
inline constexpr size_t kBlockSize = kBlockDim * kBlockDim;

// The group size of every VarDCT frame.
inline constexpr size_t kGroupDim = 256;
inline constexpr size_t kGroupDimInBlocks = kGroupDim / kBlockDim;

struct FrameSizes {
  // The two group counts stop here. No frame that ReadFrameHeader accepts reaches it.
  static constexpr size_t kTooManyGroups = UINT32_MAX;

  // A group's part of the frame in coded pixels, and in blocks.
  Rect GroupRect(size_t group) const;
  Rect GroupBlockRect(size_t group) const;
  // An LF group's part of the frame, in blocks.
  Rect LfGroupBlockRect(size_t lf_group) const;

  // As coded, before upsampling.
  size_t xsize = 0;
  size_t ysize = 0;
  size_t xsize_upsampled = 0;
  size_t ysize_upsampled = 0;
  size_t xsize_upsampled_padded = 0;
  size_t ysize_upsampled_padded = 0;
  // Whole blocks for VarDCT; the coded size for Modular.
  size_t xsize_padded = 0;
  size_t ysize_padded = 0;
  // Rounded up so that subsampled channels have whole blocks too.
  size_t xsize_blocks = 0;
  size_t ysize_blocks = 0;
  size_t xsize_groups = 0;
  size_t ysize_groups = 0;
  size_t xsize_lf_groups = 0;
  size_t ysize_lf_groups = 0;
  size_t num_groups = 0;
  size_t num_lf_groups = 0;
  // In pixels. An LF group is `group_dim` blocks wide.
  size_t group_dim = 0;
  size_t lf_group_dim = 0;
};

FrameSizes ComputeFrameSizes(const FrameHeader& header);

// `xsize` and `ysize` are after upsampling, and at most 2^31.
FrameSizes FillFrameSizes(size_t xsize, size_t ysize, size_t group_size_shift, size_t max_hshift,
                          size_t max_vshift, bool is_modular, size_t upsampling);

}  // namespace vorn
