// Patches: rectangles of saved frames that are blended onto a frame at any number of places.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/bit_reader.h"
#include "vorn/base/managed_vector.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"
#include "vorn/frame/features/reference_slots.h"
#include "vorn/frame/features/row_blending.h"
#include "vorn/frame/features/row_interval_tree.h"

namespace vorn {

// The contexts of the patch dictionary's stream.
enum PatchContext : uint32_t {
  kPatchReferenceCountContext = 0,
  kPatchSlotContext = 1,
  kPatchSizeContext = 2,
  kPatchOriginContext = 3,
  kPatchFirstPositionContext = 4,
  kPatchBlendOpContext = 5,
  kPatchPositionDeltaContext = 6,
  kPatchPositionCountContext = 7,
  kPatchAlphaChannelContext = 8,
  kPatchClampContext = 9,
  kNumPatchContexts = 10,
};

// A rectangle of the frame in a reference slot.
struct PatchReference {
  uint32_t slot;
  uint32_t x0;
  uint32_t y0;
  uint32_t xsize;
  uint32_t ysize;
};

// Where the top left corner of a reference lands.
struct PatchPosition {
  uint32_t x;
  uint32_t y;
  uint32_t reference_index;
};

// What one thread needs for drawing; kept between rows.
struct PatchScratch {
  explicit PatchScratch(const VornMemoryManager* memory)
      : positions(memory), canvas_rows(memory), layer_rows(memory), samples(memory) {}

  ManagedVector<uint32_t> positions;
  ManagedVector<float*> canvas_rows;
  ManagedVector<const float*> layer_rows;
  ManagedVector<float> samples;
};

// The patch dictionary of a frame. The const functions may run on several threads at once.
class PatchTable {
 public:
  // `slots` must outlive the table, and those that it refers to must not change while it is drawn.
  PatchTable(const VornMemoryManager* memory, const ReferenceSlots* slots);

  // Replaces the contents. Every patch must lie inside `xsize` x `ysize`.
  Status Decode(BitReader& reader, size_t xsize, size_t ysize, size_t num_extra_channels);

  // Replaces the contents with what the encoder found. Each position has `blendings_per_position`
  // blendings: one for the colour channels, then one per extra channel.
  Status Assign(ManagedVector<PatchPosition> positions, ManagedVector<PatchReference> references,
                ManagedVector<BlendOpParams> blendings, size_t blendings_per_position);

  void Clear();

  bool empty() const { return positions_.empty(); }
  const ReferenceSlots& slots() const { return *slots_; }
  Span<const PatchPosition> positions() const { return positions_; }
  Span<const PatchReference> references() const { return references_; }
  Span<const BlendOpParams> BlendingsOf(size_t position) const {
    return {&blendings_[position * blendings_per_position_], blendings_per_position_};
  }

  // Whether any patch reads or changes an extra channel.
  bool UsesExtraChannels() const;

  // Bit s is set if a patch comes from slot s.
  uint32_t ReferencedSlotMask() const;

  // Replaces `indices` by those of the positions that touch columns x0 to x1 - 1 of row `y`, in the
  // order of drawing.
  Status PatchesOnRow(size_t y, size_t x0, size_t x1, ManagedVector<uint32_t>* indices) const;

  // Draws onto columns x0 to x0 + xsize - 1 of row `y`. `rows` has the three colour channels and
  // then the extra channels, each pointing at column x0.
  Status AddToRow(float* const* rows, size_t y, size_t x0, size_t xsize,
                  Span<const ExtraChannelInfo> extra_channels, PatchScratch* scratch) const;

 private:
  Status BuildRowIndex();

  const VornMemoryManager* memory_;
  const ReferenceSlots* slots_;
  ManagedVector<PatchPosition> positions_;
  ManagedVector<PatchReference> references_;
  ManagedVector<BlendOpParams> blendings_;
  size_t blendings_per_position_ = 1;
  RowIntervalTree row_index_;
};

}  // namespace vorn
