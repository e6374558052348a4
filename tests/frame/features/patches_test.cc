/*
 * Decodes patch dictionaries from hand-made tokens, then checks the table's contents, what it
 * draws on a row and which patches it finds there. Small helpers give the tokens of a reference, a
 * position or a blend operation; Decode joins and entropy-codes them and lets a PatchTable read
 * them back. The patches are cut from synthetic reference slots whose samples spell out their own
 * channel, row and column, so that an output value tells where it came from.
 */
#include "vorn/frame/features/patches.h"

#include <gmock/gmock.h>

#include "frame/features/side_data.h"
#include "support/random.h"
#include "support/tracking_memory.h"

namespace vorn::test {
namespace {

using testing::ElementsAre;
using testing::FieldsAre;

constexpr uint32_t kSlotSize = 8;
constexpr uint32_t kFrameSize = 16;

// Slots 1 and 3 can serve patches, slot 2 was saved too late, and slot 0 is empty. A sample is
// 100 times its channel, plus 10 times its row, plus its column.
ReferenceSlots MakeSlots(size_t num_extra_channels) {
  ReferenceSlots slots;
  for (size_t s = 1; s < slots.size(); ++s) {
    auto image = std::make_unique<ImageWithMetadata>(DefaultMemoryManager(), nullptr);
    image->extra_channels.resize(num_extra_channels);
    for (size_t c = 0; c < 3 + num_extra_channels; ++c) {
      FloatPlane& plane = c < 3 ? image->color[c] : image->extra_channels[c - 3];
      plane = Must(FloatPlane::Create(DefaultMemoryManager(), kSlotSize, kSlotSize));
      for (size_t y = 0; y < kSlotSize; ++y) {
        for (size_t x = 0; x < kSlotSize; ++x) {
          plane.Row(y)[x] = static_cast<float>(100 * c + 10 * y + x);
        }
      }
    }
    // The flag says that the slot was saved before the colour transform, without which a patch may
    // not use it.
    slots[s] = {std::move(image), s != 2};
  }
  return slots;
}

// The contexts are spelled out as numbers, so that the names cannot drift from the format.
Tokens Reference(uint32_t slot, uint32_t x0, uint32_t y0, uint32_t xsize, uint32_t ysize,
                 uint32_t num_positions = 1) {
  // Sizes and counts are stored less one. An argument of 0 therefore wraps to 2^32 - 1, which the
  // hostile cases use to ask for 2^32 positions or rows.
  return {{1, slot}, {3, x0}, {3, y0}, {2, xsize - 1}, {2, ysize - 1}, {7, num_positions - 1}};
}
Tokens At(uint32_t x, uint32_t y) { return {{4, x}, {4, y}}; }
// Only the first position of a reference is absolute; a later one is a signed step from the
// position before it.
Tokens MovedBy(int32_t dx, int32_t dy) { return {{6, ZigZagEncode(dx)}, {6, ZigZagEncode(dy)}}; }
Tokens Op(uint32_t op) { return {{5, op}}; }

Status Decode(uint32_t num_references, const std::vector<Tokens>& parts, size_t num_extra_channels,
              PatchTable* table) {
  const BitWriter written = WriteSideData(Joined({{{0, num_references}}, Joined(parts)}), 10);
  BitReader reader(written.Bytes());
  VORN_TRY(table->Decode(reader, kFrameSize, kFrameSize, num_extra_channels));
  // Reached only after a successful decode, which must end exactly where the tokens do. A field
  // that is skipped or read twice shows up here.
  EXPECT_EQ(reader.BitsConsumed(), written.BitsWritten());
  return Status::Ok();
}

TEST(Patches, AreDrawnInDictionaryOrderAndClippedToTheRow) {
  const ReferenceSlots slots = MakeSlots(1);
  PatchTable table(DefaultMemoryManager(), &slots);
  // The first reference is placed at (13, 14), (0, 5) and (5, 5), the second at (4, 0). Each
  // position has one operation for the colours and one for the extra channel.
  ASSERT_OK(
      Decode(2,
             {Reference(3, 1, 2, 3, 2, 3), At(13, 14), Op(1), Op(0), MovedBy(-13, -9), Op(1), Op(0),
              MovedBy(5, 0), Op(2), Op(1), Reference(1, 6, 0, 2, 8), At(4, 0), Op(1), Op(0)},
             1, &table));
  EXPECT_EQ(table.ReferencedSlotMask(), 0b1010u);
  EXPECT_TRUE(table.UsesExtraChannels());

  // Columns 2 to 6 of row 6, with a guard on either side.
  std::vector<float> rows[4];
  float* pointers[4];
  for (size_t c = 0; c < 4; ++c) {
    rows[c].assign(7, 0.5f);
    pointers[c] = &rows[c][1];
  }
  PatchScratch scratch(DefaultMemoryManager());
  ASSERT_OK(table.AddToRow(pointers, 6, 2, 5, std::vector<ExtraChannelInfo>(1), &scratch));
  // Row 6 is the second row of the patches at (0, 5) and (5, 5), hence row 3 of their slot. Column
  // 2 gets slot column 3, so 33. Columns 5 and 6 have 31 and 32 added to 0.5; then the patch at
  // (4, 0) replaces columns 4 and 5 with 66 and 67, and only 32.5 is left of the sums.
  EXPECT_THAT(rows[0], ElementsAre(0.5f, 33, 0.5f, 66, 67, 32.5f, 0.5f));
  EXPECT_THAT(rows[2], ElementsAre(0.5f, 233, 0.5f, 266, 267, 232.5f, 0.5f));
  // Here the patch at (5, 5) replaces and the later one keeps, so 331 survives in the column where
  // the colours were overwritten.
  EXPECT_THAT(rows[3], ElementsAre(0.5f, 0.5f, 0.5f, 0.5f, 331, 332, 0.5f));

  // Decoding into a used table replaces its contents, the slot mask included.
  ASSERT_OK(Decode(0, {}, 1, &table));
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(table.ReferencedSlotMask(), 0u);
}

TEST(Patches, ReadAnAlphaIndexOnlyWhereThereIsAChoice) {
  const ReferenceSlots slots = MakeSlots(2);
  PatchTable table(DefaultMemoryManager(), &slots);
  const Tokens patch = Joined({Reference(1, 0, 0, 1, 1), At(0, 0)});

  // With a single extra channel no alpha index (context 8) is written, only the clamp flag
  // (context 9). The table still uses extra channels, because the colours need the alpha even
  // though the channel itself is kept.
  ASSERT_OK(Decode(1, {patch, Op(4), {{9, 1}}, Op(0)}, 1, &table));
  EXPECT_THAT(table.BlendingsOf(0)[0], FieldsAre(BlendOp::kAlphaBlendAbove, 0, true));
  EXPECT_TRUE(table.UsesExtraChannels());

  // With two extra channels the index is needed. Multiplication has only the clamp flag, where 5
  // counts as true, and addition has neither.
  ASSERT_OK(Decode(1, {patch, Op(7), {{8, 1}, {9, 0}}, Op(3), {{9, 5}}, Op(2)}, 2, &table));
  EXPECT_THAT(table.BlendingsOf(0), ElementsAre(FieldsAre(BlendOp::kWeightedAddBelow, 1, false),
                                                FieldsAre(BlendOp::kMultiply, 0, true),
                                                FieldsAre(BlendOp::kAdd, 0, false)));

  // Multiplying colours needs no alpha, and both extra channels are kept.
  ASSERT_OK(Decode(1, {patch, Op(3), {{9, 0}}, Op(0), Op(0)}, 2, &table));
  EXPECT_FALSE(table.UsesExtraChannels());

  // The extra channels are 0 and 1, so an index of 2 is one too far.
  EXPECT_ERROR(Decode(1, {patch, Op(4), {{8, 2}, {9, 0}}, Op(0), Op(0)}, 2, &table));
  // The decoder is told of three extra channels, but the slots have two.
  EXPECT_ERROR(Decode(1, {patch, Op(0), Op(0), Op(0), Op(0)}, 3, &table)) << "a missing channel";
}

TEST(Patches, RefuseHostileDictionariesInLittleMemory) {
  const Tokens origin = Joined({At(0, 0), Op(1)});
  // Several entries would pass if sums were taken in 32 bits: an origin of 2^32 - 1 plus a width
  // of 2 gives 1, well within the slot's 8 columns.
  const struct {
    const char* fault;
    std::vector<Tokens> parts;
  } kCases[] = {
      {"no such slot", {Reference(4, 0, 0, 1, 1), origin}},
      {"an empty slot", {Reference(0, 0, 0, 1, 1), origin}},
      {"a slot saved after the colour transform", {Reference(2, 0, 0, 1, 1), origin}},
      {"beyond the slot's right edge", {Reference(1, 7, 0, 2, 1), origin}},
      {"beyond the slot's bottom edge", {Reference(1, 0, 1, 1, 8), origin}},
      {"an origin that wraps", {Reference(1, UINT32_MAX, 0, 2, 1), origin}},
      {"a height that wraps", {Reference(1, 0, 0, 1, 0), origin}},
      {"beyond the frame's right edge", {Reference(1, 0, 0, 2, 2), At(15, 0), Op(1)}},
      {"beyond the frame's bottom edge", {Reference(1, 0, 0, 2, 2), At(0, 15), Op(1)}},
      {"a position that wraps", {Reference(1, 0, 0, 2, 2), At(UINT32_MAX, 0), Op(1)}},
      {"a negative position", {Reference(1, 0, 0, 2, 2, 2), origin, MovedBy(0, -1), Op(1)}},
      {"no such operation", {Reference(1, 0, 0, 1, 1), At(0, 0), Op(8)}},
      {"2^32 positions", {Reference(1, 0, 0, 1, 1, 0), origin}},
  };
  const ReferenceSlots slots = MakeSlots(0);
  for (const auto& c : kCases) {
    TrackingMemory memory;
    // Only the table is given the tracking manager, so the peak shows that a huge count is refused
    // before room is made for it.
    PatchTable table(memory.manager(), &slots);
    EXPECT_ERROR(Decode(1, c.parts, 0, &table)) << c.fault;
    EXPECT_LT(memory.peak_bytes(), 1u << 16) << c.fault;
  }
}

// The frame allows 17408 blendings, and the same position again costs no bits.
TEST(Patches, LimitTheBlendingsOfOneReference) {
  constexpr size_t kChannels = 16;
  const ReferenceSlots slots = MakeSlots(kChannels - 1);
  PatchTable table(DefaultMemoryManager(), &slots);
  // A position takes 16 blendings, one for the colours and 15 for the extra channels. So 1088
  // positions reach 1088 * 16 = 17408, and one more goes beyond.
  for (const uint32_t count : {1088, 1089}) {
    std::vector<Tokens> parts = {Reference(1, 0, 0, 1, 1, count)};
    for (size_t i = 0; i < count; ++i) {
      parts.push_back(i == 0 ? At(0, 0) : MovedBy(0, 0));
      parts.push_back(Tokens(kChannels, Op(0)[0]));
    }
    EXPECT_EQ(Decode(1, parts, kChannels - 1, &table).ok(), count == 1088);
  }
}

TEST(Patches, TheRowIndexAgreesWithALinearScan) {
  const VornMemoryManager* const memory = DefaultMemoryManager();
  const ReferenceSlots slots;
  Random random(1);
  for (const uint32_t count : {0, 1, 2, 30, 400}) {
    ManagedVector<PatchPosition> positions(memory);
    ManagedVector<PatchReference> references(memory);
    for (uint32_t i = 0; i < count; ++i) {
      // Each patch has a reference of its own, and a few tall ones are mixed with many short ones,
      // so that a row can be covered by patches that start far above it.
      ASSERT_OK(references.PushBack({0, 0, 0, 1, 1 + random.Below(random.OneIn(5) ? 100 : 4)}));
      ASSERT_OK(positions.PushBack({0, random.Below(150), i}));
    }
    PatchTable table(memory, &slots);
    ASSERT_OK(table.Assign(std::move(positions), std::move(references),
                           Must(ManagedVector<BlendOpParams>::Create(memory, count)), 1));

    ManagedVector<uint32_t> found(memory);
    for (uint32_t y = 0; y < 260; ++y) {
      std::vector<uint32_t> expected;
      for (uint32_t i = 0; i < count; ++i) {
        // The subtraction is unsigned, so one comparison tests both ends: for a patch at row 5,
        // row 3 gives 2^32 - 2, which is no less than any height here.
        if (y - table.positions()[i].y < table.references()[i].ysize) expected.push_back(i);
      }
      // `found` is not emptied between rows, so each call has to replace its contents. The indices
      // must come in dictionary order, since later patches are drawn over earlier ones.
      ASSERT_OK(table.PatchesOnRow(y, 0, 1, &found));
      ASSERT_THAT(found, testing::ElementsAreArray(expected)) << y;
    }
  }
}

}  // namespace
}  // namespace vorn::test
