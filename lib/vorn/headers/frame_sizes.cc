/*
 * Derives a frame's layout from its header and cuts it into rectangles. ComputeFrameSizes resolves
 * the nominal size and the LF scale, then FillFrameSizes goes from upsampled size to coded size,
 * blocks and groups, each step using the one before. The rectangle methods read the finished
 * fields, so they need a filled FrameSizes.
 */
#include "vorn/headers/frame_sizes.h"

#include <algorithm>

#include "vorn/base/integer_math.h"
#include "vorn/headers/frame_header.h"

namespace vorn {
namespace {

constexpr size_t kMinGroupDim = 128;

// The product is taken in 64 bits so that a 32-bit size_t cannot wrap before the cap applies.
size_t CountGroups(size_t across, size_t down) {
  return static_cast<size_t>(
      std::min<uint64_t>(uint64_t{across} * down, FrameSizes::kTooManyGroups));
}

// Cell `index` of a grid of `dim` x `dim` cells, `across` in a row, over `xsize` x `ysize`.
Rect GridCell(size_t index, size_t across, size_t dim, size_t xsize, size_t ysize) {
  // With 4 cells of 256 in a row, index 5 starts at (256, 256); clipping shortens cells at the
  // right and bottom edges. `across` must not be 0.
  return Rect{index % across * dim, index / across * dim, dim, dim}.ClippedTo(xsize, ysize);
}

}  // namespace

Rect FrameSizes::GroupRect(size_t group) const {
  return GridCell(group, xsize_groups, group_dim, xsize, ysize);
}

Rect FrameSizes::GroupBlockRect(size_t group) const {
  return GridCell(group, xsize_groups, group_dim / kBlockDim, xsize_blocks, ysize_blocks);
}

Rect FrameSizes::LfGroupBlockRect(size_t lf_group) const {
  // The cell is `group_dim` blocks here, not pixels, hence no division by kBlockDim.
  return GridCell(lf_group, xsize_lf_groups, group_dim, xsize_blocks, ysize_blocks);
}

FrameSizes ComputeFrameSizes(const FrameHeader& header) {
  const size_t xsize = header.xsize != 0 ? header.xsize : header.NominalWidth();
  const size_t ysize = header.ysize != 0 ? header.ysize : header.NominalHeight();
  // Each LF level shrinks by 8: level 1 divides by 8, level 4 by 4096.
  const size_t lf_scale = size_t{1} << (3 * header.lf_level);
  return FillFrameSizes(DivCeil(xsize, lf_scale), DivCeil(ysize, lf_scale), header.group_size_shift,
                        header.chroma_subsampling.MaxHShift(),
                        header.chroma_subsampling.MaxVShift(), header.IsModular(),
                        header.upsampling);
}

FrameSizes FillFrameSizes(size_t xsize, size_t ysize, size_t group_size_shift, size_t max_hshift,
                          size_t max_vshift, bool is_modular, size_t upsampling) {
  FrameSizes sizes;
  sizes.xsize_upsampled = xsize;
  sizes.ysize_upsampled = ysize;
  sizes.xsize = DivCeil(xsize, upsampling);
  sizes.ysize = DivCeil(ysize, upsampling);
  // Rounds to whole blocks of the most subsampled channel. A coded width of 1000 with a shift of 1
  // gives ceil(1000 / 16) = 63, doubled to 126 blocks, or 1008 padded pixels.
  sizes.xsize_blocks = DivCeil(sizes.xsize, kBlockDim << max_hshift) << max_hshift;
  sizes.ysize_blocks = DivCeil(sizes.ysize, kBlockDim << max_vshift) << max_vshift;
  sizes.xsize_padded = is_modular ? sizes.xsize : sizes.xsize_blocks * kBlockDim;
  sizes.ysize_padded = is_modular ? sizes.ysize : sizes.ysize_blocks * kBlockDim;
  sizes.xsize_upsampled_padded = sizes.xsize_padded * upsampling;
  sizes.ysize_upsampled_padded = sizes.ysize_padded * upsampling;

  sizes.group_dim = kMinGroupDim << group_size_shift;
  sizes.lf_group_dim = sizes.group_dim * kBlockDim;
  sizes.xsize_groups = DivCeil(sizes.xsize, sizes.group_dim);
  sizes.ysize_groups = DivCeil(sizes.ysize, sizes.group_dim);
  sizes.xsize_lf_groups = DivCeil(sizes.xsize_blocks, sizes.group_dim);
  sizes.ysize_lf_groups = DivCeil(sizes.ysize_blocks, sizes.group_dim);
  sizes.num_groups = CountGroups(sizes.xsize_groups, sizes.ysize_groups);
  sizes.num_lf_groups = CountGroups(sizes.xsize_lf_groups, sizes.ysize_lf_groups);
  return sizes;
}

}  // namespace vorn
