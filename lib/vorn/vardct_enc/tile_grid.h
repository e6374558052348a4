// The tiles of 8 x 8 blocks that the lossy heuristics work on in parallel. They are also the tiles
// of the chroma-from-luma map, and no varblock that the encoder chooses crosses their borders.

#pragma once

#include <array>
#include <cstddef>

#include "vorn/base/integer_math.h"
#include "vorn/base/rect.h"
#include "vorn/frame/vardct/chroma_from_luma_map.h"
#include "vorn/headers/frame_sizes.h"

namespace vorn {

inline constexpr size_t kTileDimInBlocks = kColorTileDimInBlocks;
inline constexpr size_t kTileDim = kTileDimInBlocks * kBlockDim;
inline constexpr size_t kBlocksPerTile = kTileDimInBlocks * kTileDimInBlocks;
inline constexpr size_t kCoefficientsPerTile = kBlocksPerTile * kBlockSize;

struct TileGrid {
  size_t Columns() const { return DivCeil(xsize_blocks, kTileDimInBlocks); }
  size_t Count() const { return Columns() * DivCeil(ysize_blocks, kTileDimInBlocks); }

  // In blocks. Tiles are numbered row by row.
  Rect TileRect(size_t index) const {
    return Rect{index % Columns() * kTileDimInBlocks, index / Columns() * kTileDimInBlocks,
                kTileDimInBlocks, kTileDimInBlocks}
        .ClippedTo(xsize_blocks, ysize_blocks);
  }

  size_t xsize_blocks;
  size_t ysize_blocks;
};

// By how much of Y the channels X, Y and B are predicted in a tile.
using ChromaFactors = std::array<float, 3>;

// Of the tile that holds block (bx, by).
inline ChromaFactors ChromaFactorsAt(const ChromaFromLumaMap& map, size_t bx, size_t by) {
  const size_t x = bx / kTileDimInBlocks;
  const size_t y = by / kTileDimInBlocks;
  return {map.XFactor(map.x_factors.Row(y)[x]), 0.0f, map.BFactor(map.b_factors.Row(y)[x])};
}

}  // namespace vorn
