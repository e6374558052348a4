/*
 * Smooths groups within the shared LF image without a second copy of the whole image. Init sizes
 * two stores of edge blocks, KeepEdges fills them from freshly decoded values, and Smooth rebuilds
 * a group's unsmoothed surroundings from those stores and the group's own blocks. It works in the
 * caller's scratch images and then overwrites the group's own blocks alone, so KeepEdges has to
 * see an area before any group in it is smoothed.
 */
#include "vorn/frame/group_lf_smoothing.h"

#include <algorithm>

#include "vorn/frame/vardct/lf_smoothing.h"

namespace vorn {

Status GroupLfSmoothing::Init(const VornMemoryManager* memory, const FrameSizes& sizes) {
  sizes_ = sizes;
  group_blocks_ = sizes.group_dim / kBlockDim;
  // Row 2g holds the first row of blocks of group row g, and row 2g + 1 the last.
  VORN_TRY_ASSIGN(rows_, FloatImage::Create(memory, sizes.xsize_blocks, 2 * sizes.ysize_groups));
  VORN_TRY_ASSIGN(columns_, FloatImage::Create(memory, sizes.ysize_blocks, 2 * sizes.xsize_groups));
  return Status::Ok();
}

void GroupLfSmoothing::KeepEdges(const FloatImage& lf, const Rect& lf_group_blocks) {
  const Rect& blocks = lf_group_blocks;
  for (size_t c = 0; c < 3; ++c) {
    for (size_t y = blocks.y0; y < blocks.y1(); ++y) {
      // A group one block high has the same first and last row, so both slots are tried rather
      // than stopping at a match.
      for (const bool last : {false, true}) {
        if (y != EdgeOfGroup(y, last, sizes_.ysize_blocks)) continue;
        std::copy_n(lf.Row(c, y) + blocks.x0, blocks.xsize,
                    rows_.Row(c, 2 * (y / group_blocks_) + last) + blocks.x0);
      }
    }
    for (size_t x = blocks.x0; x < blocks.x1(); ++x) {
      for (const bool last : {false, true}) {
        if (x != EdgeOfGroup(x, last, sizes_.xsize_blocks)) continue;
        float* column = columns_.Row(c, 2 * (x / group_blocks_) + last);
        for (size_t y = blocks.y0; y < blocks.y1(); ++y) column[y] = lf.Row(c, y)[x];
      }
    }
  }
}

// Along one axis, the first or the last block of the group that holds block `i`.
size_t GroupLfSmoothing::EdgeOfGroup(size_t i, bool last, size_t num_blocks) const {
  const size_t first = i / group_blocks_ * group_blocks_;
  // With 32 blocks to a group and 70 in the frame, block 65 gives 64 as the first and min(96, 70)
  // - 1 = 69 as the last.
  return last ? std::min(first + group_blocks_, num_blocks) - 1 : first;
}

Status GroupLfSmoothing::Smooth(const std::array<float, 3>& lf_steps, size_t group,
                                Scratch& scratch, FloatImage* lf) const {
  const Rect own = sizes_.GroupBlockRect(group);
  const Rect around = own.Grown(1).ClippedTo(sizes_.xsize_blocks, sizes_.ysize_blocks);
  const size_t group_x = group % sizes_.xsize_groups;
  const size_t group_y = group / sizes_.xsize_groups;
  if (scratch.with_border.empty()) {
    const size_t side = group_blocks_ + 2;
    VORN_TRY_ASSIGN(scratch.with_border, FloatImage::Create(lf->memory(), side, side));
    VORN_TRY_ASSIGN(scratch.smoothed, FloatImage::Create(lf->memory(), side, side));
  }
  VORN_TRY(scratch.with_border.SetSize(around.xsize, around.ysize));
  VORN_TRY(scratch.smoothed.SetSize(around.xsize, around.ysize));

  const bool has_left = around.x0 < own.x0;
  const bool has_right = around.x1() > own.x1();
  for (size_t c = 0; c < 3; ++c) {
    for (size_t y = around.y0; y < around.y1(); ++y) {
      float* row = scratch.with_border.Row(c, y - around.y0);
      if (y < own.y0 || y >= own.y1()) {
        // A kept row spans the whole frame, so this copy brings the corner blocks of the diagonal
        // groups too. Clipping `around` to the frame ensures that the group row above or below
        // exists.
        const float* edge = y < own.y0 ? EdgeRow(c, group_y - 1, /*last=*/true)
                                       : EdgeRow(c, group_y + 1, /*last=*/false);
        std::copy_n(edge + around.x0, around.xsize, row);
        continue;
      }
      if (has_left) row[0] = EdgeColumn(c, group_x - 1, /*last=*/true)[y];
      // `has_left` counts as 0 or 1 here: without a left neighbour the group's own blocks start
      // the row.
      std::copy_n(lf->Row(c, y) + own.x0, own.xsize, row + has_left);
      if (has_right) row[around.xsize - 1] = EdgeColumn(c, group_x + 1, /*last=*/false)[y];
    }
  }

  const Rect inside = {own.x0 - around.x0, own.y0 - around.y0, own.xsize, own.ysize};
  SmoothLfRect(lf_steps, scratch.with_border, inside, &scratch.smoothed);
  for (size_t c = 0; c < 3; ++c) {
    for (size_t y = 0; y < own.ysize; ++y) {
      std::copy_n(inside.Row(scratch.smoothed[c], y), own.xsize, own.Row((*lf)[c], y));
    }
  }
  return Status::Ok();
}

}  // namespace vorn
