/*
 * Decodes a frame's patch dictionary, indexes it by row, and blends the patches onto a frame one
 * row at a time. Decode clears the table and runs a PatchDictionaryReader, which checks references
 * and positions against the slots and the frame size and hands its lists to Assign, which builds
 * the row index. To draw, AddToRow asks PatchesOnRow for the positions that touch a stretch of a
 * row, finds their source rows in the reference slots, and passes both to BlendRowChannels.
 * Positions refer to references by index, and blendings lie flat, a fixed number per position.
 */
#include "vorn/frame/features/patches.h"

#include <algorithm>
#include <utility>

#include "vorn/entropy/decode/context_reader.h"

namespace vorn {
namespace {

// Whether patches can be taken from this rectangle of the slot, in every channel.
bool SlotHolds(const ReferenceSlot& slot, const Rect& rect, size_t num_extra_channels) {
  // IsEmpty also covers a null image, so it has to come before the dereference below.
  if (slot.IsEmpty() || !slot.saved_before_color_transform) return false;
  const ImageWithMetadata& image = *slot.image;
  const auto fits = [&](const auto& plane) { return rect.FitsIn(plane.xsize(), plane.ysize()); };
  return fits(image.color) && image.extra_channels.size() >= num_extra_channels &&
         std::all_of(image.extra_channels.begin(), image.extra_channels.end(), fits);
}

// The limits on positions and blendings are multiples of this.
uint64_t MaxReferences(uint64_t xsize, uint64_t ysize) { return 1024 + xsize * ysize / 4; }

// Parses into lists of its own and gives them to the table only once the whole stream has passed,
// so a failure halfway leaves nothing half-filled there. One reader serves one dictionary, as
// ReadInto moves the lists out.
class PatchDictionaryReader {
 public:
  PatchDictionaryReader(const VornMemoryManager* memory, BitReader& reader,
                        const ReferenceSlots& slots, size_t xsize, size_t ysize,
                        size_t num_extra_channels)
      : memory_(memory),
        stream_(reader),
        slots_(slots),
        xsize_(xsize),
        ysize_(ysize),
        num_extra_channels_(num_extra_channels),
        max_references_(MaxReferences(xsize, ysize)),
        positions_(memory),
        references_(memory),
        blendings_(memory) {}

  Status ReadInto(PatchTable* table) {
    VORN_TRY(stream_.Begin(memory_, kNumPatchContexts));
    const uint32_t num_references = stream_.Read(kPatchReferenceCountContext);
    VORN_REQUIRE(num_references <= max_references_);
    for (uint32_t i = 0; i < num_references; ++i) {
      VORN_TRY(ReadReference());
      VORN_TRY(ReadPositions());
    }
    VORN_TRY(stream_.CheckFinalState());
    return table->Assign(std::move(positions_), std::move(references_), std::move(blendings_),
                         num_extra_channels_ + 1);
  }

 private:
  Status ReadReference() {
    PatchReference reference;
    reference.slot = stream_.Read(kPatchSlotContext);
    VORN_REQUIRE(reference.slot < kNumReferenceSlots);
    reference.x0 = stream_.Read(kPatchOriginContext);
    reference.y0 = stream_.Read(kPatchOriginContext);
    // The largest coded size wraps to 0.
    reference.xsize = stream_.Read(kPatchSizeContext) + 1;
    reference.ysize = stream_.Read(kPatchSizeContext) + 1;
    const Rect rect{reference.x0, reference.y0, reference.xsize, reference.ysize};
    // Refusing empty rectangles catches the wrapped sizes, and gives BuildRowIndex the positive
    // heights that it asserts.
    VORN_REQUIRE(!rect.empty() && SlotHolds(slots_[reference.slot], rect, num_extra_channels_));
    return references_.PushBack(reference);
  }

  // A position may cost no bits at all, so only these limits bound the lists.
  Status CheckRoomFor(uint64_t num_positions) {
    const uint64_t max_positions = 4 * max_references_;
    const uint64_t max_blendings = 16 * max_references_;
    VORN_REQUIRE(num_positions <= max_positions);
    // Doubles at most once per call, so it can run ahead of the real count or lag behind it, and
    // the larger of the two is held to the blending limit. With one position per reference, the
    // fifth takes it from 4 to 8; a first reference with 100 positions takes it only from 1 to 2,
    // and then the 100 counts.
    if (rounded_count_ < num_positions) {
      rounded_count_ = std::min(2 * rounded_count_, max_positions);
    }
    // Each position brings num_extra_channels_ + 1 blendings. With 1024 references allowed and 7
    // extra channels, 16384 / 8 leaves room for 2048 positions, fewer than the 4096 allowed above.
    VORN_REQUIRE(std::max(rounded_count_, num_positions) <=
                 max_blendings / (num_extra_channels_ + 1));
    return Status::Ok();
  }

  // Those of the last reference.
  Status ReadPositions() {
    // Widened before the addition, so that the largest coded count becomes 2^32 and does not wrap
    // to 0.
    const uint64_t count = uint64_t{stream_.Read(kPatchPositionCountContext)} + 1;
    VORN_TRY(CheckRoomFor(positions_.size() + count));
    const PatchReference& reference = references_.back();
    const auto reference_index = static_cast<uint32_t>(references_.size() - 1);

    int64_t x = stream_.Read(kPatchFirstPositionContext);
    int64_t y = stream_.Read(kPatchFirstPositionContext);
    for (uint64_t i = 0; i < count; ++i) {
      if (i > 0) {
        x += stream_.ReadSigned(kPatchPositionDeltaContext);
        y += stream_.ReadSigned(kPatchPositionDeltaContext);
      }
      // Signed 64-bit sums show a negative position as such and do not wrap when the size is
      // added. Each position passes before the next delta is applied, so x and y cannot drift
      // away.
      VORN_REQUIRE(x >= 0 && x + reference.xsize <= xsize_);
      VORN_REQUIRE(y >= 0 && y + reference.ysize <= ysize_);
      VORN_TRY(positions_.PushBack(
          {static_cast<uint32_t>(x), static_cast<uint32_t>(y), reference_index}));
      for (size_t channel = 0; channel <= num_extra_channels_; ++channel) VORN_TRY(ReadBlending());
    }
    return Status::Ok();
  }

  Status ReadBlending() {
    const uint32_t op = stream_.Read(kPatchBlendOpContext);
    VORN_REQUIRE(op < kNumBlendOps);
    BlendOpParams params{static_cast<BlendOp>(op)};
    // The index is coded only when there is a choice. Otherwise it stays 0, and if there is no
    // extra channel at all, blending swaps the operation for one without alpha.
    if (UsesAlpha(params.op) && num_extra_channels_ > 1) {
      params.alpha_channel = stream_.Read(kPatchAlphaChannelContext);
      VORN_REQUIRE(params.alpha_channel < num_extra_channels_);
    }
    if (UsesClamp(params.op)) params.clamp = stream_.Read(kPatchClampContext) != 0;
    return blendings_.PushBack(params);
  }

  const VornMemoryManager* memory_;
  ContextReader stream_;
  const ReferenceSlots& slots_;
  int64_t xsize_;
  int64_t ysize_;
  size_t num_extra_channels_;
  uint64_t max_references_;
  uint64_t rounded_count_ = 1;  // Follows the number of positions, doubling once per reference.
  ManagedVector<PatchPosition> positions_;
  ManagedVector<PatchReference> references_;
  ManagedVector<BlendOpParams> blendings_;
};

}  // namespace

PatchTable::PatchTable(const VornMemoryManager* memory, const ReferenceSlots* slots)
    : memory_(memory), slots_(slots) {}

Status PatchTable::Decode(BitReader& reader, size_t xsize, size_t ysize,
                          size_t num_extra_channels) {
  Clear();
  return PatchDictionaryReader(memory_, reader, *slots_, xsize, ysize, num_extra_channels)
      .ReadInto(this);
}

Status PatchTable::Assign(ManagedVector<PatchPosition> positions,
                          ManagedVector<PatchReference> references,
                          ManagedVector<BlendOpParams> blendings, size_t blendings_per_position) {
  VORN_ASSERT(blendings.size() == positions.size() * blendings_per_position);
  positions_ = std::move(positions);
  references_ = std::move(references);
  blendings_ = std::move(blendings);
  blendings_per_position_ = blendings_per_position;
  // Reads the lists stored above, so it comes last. On failure the table is emptied, so that no
  // positions remain without an index to find them by.
  const Status status = BuildRowIndex();
  if (!status.ok()) Clear();
  return status;
}

void PatchTable::Clear() {
  positions_.Release();
  references_.Release();
  blendings_.Release();
  row_index_ = RowIntervalTree();
}

Status PatchTable::BuildRowIndex() {
  ManagedVector<RowIntervalTree::Interval> intervals(memory_);
  VORN_TRY(intervals.Reserve(positions_.size()));
  for (uint32_t i = 0; i < positions_.size(); ++i) {
    const PatchPosition& position = positions_[i];
    const uint32_t height = references_[position.reference_index].ysize;
    VORN_ASSERT(height > 0);
    // The end is one past the last row: a patch of height 3 at y = 10 gives 10 and 13.
    intervals.PushBackReserved({position.y, position.y + height, i});
  }
  return row_index_.Build(std::move(intervals));
}

bool PatchTable::UsesExtraChannels() const {
  for (size_t i = 0; i < blendings_.size(); ++i) {
    // The first blending of each position is that of the colours, which can involve an extra
    // channel only by reading it as alpha.
    const bool is_color = i % blendings_per_position_ == 0;
    if (is_color ? UsesAlpha(blendings_[i].op) : blendings_[i].op != BlendOp::kKeep) return true;
  }
  return false;
}

uint32_t PatchTable::ReferencedSlotMask() const {
  uint32_t mask = 0;
  for (const PatchReference& reference : references_) mask |= 1u << reference.slot;
  return mask;
}

Status PatchTable::PatchesOnRow(size_t y, size_t x0, size_t x1,
                                ManagedVector<uint32_t>* indices) const {
  VORN_TRY(row_index_.Find(y, indices));
  // Most patches of a row lie in other groups, and are dropped before they cost a sort.
  const uint32_t* const end = std::remove_if(indices->begin(), indices->end(), [&](uint32_t index) {
    const PatchPosition& position = positions_[index];
    return position.x >= x1 || position.x + references_[position.reference_index].xsize <= x0;
  });
  indices->Truncate(static_cast<size_t>(end - indices->begin()));
  // Where patches overlap, the result depends on their order, and the index of a position is its
  // place in that order.
  std::sort(indices->begin(), indices->end());
  return Status::Ok();
}

Status PatchTable::AddToRow(float* const* rows, size_t y, size_t x0, size_t xsize,
                            Span<const ExtraChannelInfo> extra_channels,
                            PatchScratch* scratch) const {
  VORN_TRY(PatchesOnRow(y, x0, x0 + xsize, &scratch->positions));

  const size_t num_channels = kNumColorChannels + extra_channels.size();
  VORN_TRY(scratch->canvas_rows.ResizeUninitialized(num_channels));
  VORN_TRY(scratch->layer_rows.ResizeUninitialized(num_channels));
  float** const canvas = scratch->canvas_rows.data();
  const float** const layer = scratch->layer_rows.data();

  for (const uint32_t index : scratch->positions) {
    const PatchPosition& position = positions_[index];
    const PatchReference& reference = references_[position.reference_index];
    const ImageWithMetadata& source = *(*slots_)[reference.slot].image;
    // Assign stores references without looking at their slots, so the channel count is checked
    // before the loop below indexes by it.
    VORN_REQUIRE(source.extra_channels.size() >= extra_channels.size());
    // PatchesOnRow kept only patches that overlap these columns, so end does not come before
    // begin.
    const size_t begin = std::max<size_t>(position.x, x0);
    const size_t end = std::min<size_t>(position.x + reference.xsize, x0 + xsize);
    for (size_t c = 0; c < num_channels; ++c) {
      const FloatPlane& plane =
          c < kNumColorChannels ? source.color[c] : source.extra_channels[c - kNumColorChannels];
      // Skips what lies left of x0. For a patch at x = 10 and x0 = 16, begin is 16, so the layer
      // starts 6 samples into the reference and the canvas at its first sample.
      layer[c] = plane.Row(reference.y0 + (y - position.y)) + reference.x0 + (begin - position.x);
      canvas[c] = rows[c] + (begin - x0);
    }
    // The canvas is both background and output, so each patch blends onto the result of those
    // before it.
    VORN_TRY(BlendRowChannels({canvas, layer, canvas}, end - begin, BlendingsOf(index),
                              extra_channels, &scratch->samples));
  }
  return Status::Ok();
}

}  // namespace vorn
