// The geometry of one group of a VarDCT frame: its varblocks, and where its channels have blocks.

#pragma once

#include <array>
#include <cstddef>

#include "vorn/base/rect.h"
#include "vorn/base/status.h"
#include "vorn/frame/shared_frame_state.h"
#include "vorn/frame/vardct/lf_dequantization.h"
#include "vorn/frame/vardct/transform_kind.h"
#include "vorn/headers/frame_header.h"

namespace vorn {

struct Varblock {
  TransformKind kind;
  // Its first block, counted from the group's corner.
  size_t bx;
  size_t by;
  // Where it starts in the group's row of a coefficient image.
  size_t offset;
};

// The three channels of one varblock, each in the coefficient layout.
template <typename Sample>
using QuantizedVarblock = std::array<const Sample*, 3>;

class VarDctGroup {
 public:
  VarDctGroup(const FrameHeader& header, const SharedFrameState& shared, size_t index)
      : shared_(shared), index_(index), blocks_(shared.sizes.GroupBlockRect(index)) {
    for (size_t c = 0; c < 3; ++c) {
      hshift_[c] = header.chroma_subsampling.HShift(c);
      vshift_[c] = header.chroma_subsampling.VShift(c);
      channel_blocks_[c] = ChannelBlockRect(blocks_, header.chroma_subsampling, c);
    }
  }

  size_t index() const { return index_; }
  const Rect& blocks() const { return blocks_; }
  // The group's part of a plane of the LF image.
  const Rect& channel_blocks(size_t c) const { return channel_blocks_[c]; }

  // An LF frame has a size of its own, which need not be the right one.
  bool LiesInsideLfImage() const {
    for (const Rect& rect : channel_blocks_) {
      if (!rect.FitsIn(shared_.lf->xsize(), shared_.lf->ysize())) return false;
    }
    return true;
  }

  // A subsampled channel has a block at every second position only.
  bool HasChannel(const Varblock& varblock, size_t c) const {
    return ((varblock.bx & hshift_[c]) | (varblock.by & vshift_[c])) == 0;
  }
  size_t ChannelX(const Varblock& varblock, size_t c) const { return varblock.bx >> hshift_[c]; }
  size_t ChannelY(const Varblock& varblock, size_t c) const { return varblock.by >> vshift_[c]; }

  const float* LfValues(const Varblock& varblock, size_t c) const {
    return channel_blocks_[c].Row((*shared_.lf)[c], ChannelY(varblock, c)) + ChannelX(varblock, c);
  }

  // From ChromaFromLumaMap::x_factors or b_factors.
  int8_t TileFactor(const Varblock& varblock, const ImagePlane<int8_t>& factors) const {
    const size_t tile_x = (blocks_.x0 + varblock.bx) / kColorTileDimInBlocks;
    const size_t tile_y = (blocks_.y0 + varblock.by) / kColorTileDimInBlocks;
    return factors.Row(tile_y)[tile_x];
  }

  // Calls visit(varblock) in coding order, up to the first failure.
  template <typename Visitor>
  Status ForEachVarblock(const Visitor& visit) const {
    size_t offset = 0;
    for (size_t by = 0; by < blocks_.ysize; ++by) {
      const TransformKindEntry* row = blocks_.Row(shared_.transform_kinds, by);
      for (size_t bx = 0; bx < blocks_.xsize; bx += CoveredBlocksX(row[bx].kind())) {
        if (!row[bx].IsFirstBlock()) continue;
        VORN_TRY(visit(Varblock{row[bx].kind(), bx, by, offset}));
        offset += CoefficientCount(row[bx].kind());
      }
    }
    return Status::Ok();
  }

 private:
  const SharedFrameState& shared_;
  size_t index_;
  Rect blocks_;
  std::array<Rect, 3> channel_blocks_;
  // Each is 0 or 1.
  std::array<size_t, 3> hshift_;
  std::array<size_t, 3> vshift_;
};

}  // namespace vorn
