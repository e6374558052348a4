// Records which varblock covers each 8x8 block of a frame.

#pragma once

#include <vorn/memory_manager.h>

#include <cstddef>
#include <cstdint>

#include "vorn/base/plane.h"
#include "vorn/base/rect.h"
#include "vorn/base/status.h"
#include "vorn/frame/vardct/transform_kind.h"

namespace vorn {

// What the map holds for one block.
class TransformKindEntry {
 public:
  // Uninitialised, like the samples of any new plane.
  TransformKindEntry() = default;
  constexpr TransformKindEntry(TransformKind kind, bool is_first_block)
      : bits_(static_cast<uint8_t>(static_cast<unsigned>(kind) << 1 | is_first_block)) {}

  static constexpr TransformKindEntry Unset() { return TransformKindEntry(kUnsetBits); }

  constexpr bool IsSet() const { return bits_ != kUnsetBits; }

  // These two need IsSet(). The first block of a varblock is its top-left one.
  constexpr TransformKind kind() const { return static_cast<TransformKind>(bits_ >> 1); }
  constexpr bool IsFirstBlock() const { return (bits_ & 1) != 0; }

 private:
  static constexpr uint8_t kUnsetBits = 255;

  constexpr explicit TransformKindEntry(uint8_t bits) : bits_(bits) {}

  uint8_t bits_;
};

class TransformKindMap {
 public:
  // Every entry starts unset.
  static ValueOrStatus<TransformKindMap> Create(const VornMemoryManager* memory,
                                                size_t xsize_blocks, size_t ysize_blocks);

  size_t xsize() const { return entries_.xsize(); }
  size_t ysize() const { return entries_.ysize(); }

  const TransformKindEntry* Row(size_t by) const { return entries_.Row(by); }
  TransformKindEntry At(size_t bx, size_t by) const { return Row(by)[bx]; }

  // Places a varblock, which must lie inside the map, over whatever was there.
  void SetKind(size_t bx, size_t by, TransformKind kind);

  // The same, but fails when it meets an entry that is already set.
  Status SetKindWithoutOverlap(size_t bx, size_t by, TransformKind kind);

  // Makes every block a DCT8X8.
  void FillWithDct8x8();

  // The number of varblocks of that kind.
  size_t CountKind(TransformKind kind) const;

  // The KindBit of every kind in the map, which has no unset entry.
  uint32_t UsedKinds() const;

  // Calls visit(bx, by, kind) for each varblock that starts inside `blocks`, in raster order, which
  // is the order of a group's coefficients. The coordinates are those of the map.
  template <typename Visitor>
  void ForEachVarblock(const Rect& blocks, Visitor visit) const {
    for (size_t by = blocks.y0; by < blocks.y1(); ++by) {
      const TransformKindEntry* row = Row(by);
      for (size_t bx = blocks.x0; bx < blocks.x1(); ++bx) {
        if (row[bx].IsFirstBlock()) visit(bx, by, row[bx].kind());
      }
    }
  }

 private:
  void Fill(TransformKindEntry entry);

  ImagePlane<TransformKindEntry> entries_;
};

}  // namespace vorn
