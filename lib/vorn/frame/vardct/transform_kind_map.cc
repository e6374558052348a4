/*
 * Fills and queries a grid in which each 8x8 block holds the transform of the varblock over it and
 * whether it is that varblock's top-left block. Writing covers the whole varblock, while the
 * counts visit first blocks only, so a large varblock counts once.
 */
#include "vorn/frame/vardct/transform_kind_map.h"

#include <algorithm>

namespace vorn {

ValueOrStatus<TransformKindMap> TransformKindMap::Create(const VornMemoryManager* memory,
                                                         size_t xsize_blocks, size_t ysize_blocks) {
  TransformKindMap map;
  VORN_TRY_ASSIGN(map.entries_,
                  ImagePlane<TransformKindEntry>::Create(memory, xsize_blocks, ysize_blocks));
  map.Fill(TransformKindEntry::Unset());
  return map;
}

void TransformKindMap::SetKind(size_t bx, size_t by, TransformKind kind) {
  VORN_ASSERT(bx + CoveredBlocksX(kind) <= xsize() && by + CoveredBlocksY(kind) <= ysize());
  for (size_t y = 0; y < CoveredBlocksY(kind); ++y) {
    TransformKindEntry* row = entries_.Row(by + y) + bx;
    for (size_t x = 0; x < CoveredBlocksX(kind); ++x) row[x] = {kind, (x | y) == 0};
  }
}

Status TransformKindMap::SetKindWithoutOverlap(size_t bx, size_t by, TransformKind kind) {
  // The whole area is tested before anything is written, so a failure leaves the map as it was.
  // The varblock must lie inside the map even for this test.
  for (size_t y = 0; y < CoveredBlocksY(kind); ++y) {
    for (size_t x = 0; x < CoveredBlocksX(kind); ++x) VORN_REQUIRE(!At(bx + x, by + y).IsSet());
  }
  SetKind(bx, by, kind);
  return Status::Ok();
}

void TransformKindMap::FillWithDct8x8() { Fill({TransformKind::kDct8x8, true}); }

void TransformKindMap::Fill(TransformKindEntry entry) {
  for (size_t by = 0; by < ysize(); ++by) std::fill_n(entries_.Row(by), xsize(), entry);
}

size_t TransformKindMap::CountKind(TransformKind kind) const {
  size_t count = 0;
  ForEachVarblock(Rect::Of(*this),
                  [&](size_t, size_t, TransformKind found) { count += found == kind; });
  return count;
}

// An unset entry, 255, would pass for a first block of kind 127, and KindBit cannot shift that
// far.
uint32_t TransformKindMap::UsedKinds() const {
  uint32_t mask = 0;
  ForEachVarblock(Rect::Of(*this),
                  [&](size_t, size_t, TransformKind kind) { mask |= KindBit(kind); });
  return mask;
}

}  // namespace vorn
