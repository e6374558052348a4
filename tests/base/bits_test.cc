/*
 * Runs random sequences of operations through the bit writer and the bit reader and compares them
 * with BitList, a plain list of bits, then pins down budgets, statistics, overruns and padding.
 * Each random step is applied both to the class under test and to the model, so the two must be
 * kept in step when a test is changed. The seeds are fixed, so a failure repeats.
 */
#include <gmock/gmock.h>

#include <vector>

#include "support/expect_status.h"
#include "support/random.h"
#include "support/tracking_memory.h"
#include "vorn/base/bit_reader.h"
#include "vorn/base/bit_writer.h"

namespace vorn {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// One bit at a time: the model that both classes are held to.
struct BitList {
  void Write(size_t count, uint64_t value) {
    for (size_t i = 0; i < count; ++i) bits.push_back(value >> i & 1);
  }
  // Bits past the end read as zero. Bytes() relies on this to pad its last byte, and the reader
  // test relies on it for reads that straddle the end.
  uint64_t Read(uint64_t position, size_t count) const {
    uint64_t value = 0;
    for (size_t i = 0; i < count && position + i < bits.size(); ++i) {
      value |= uint64_t{bits[position + i]} << i;
    }
    return value;
  }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> bytes(DivCeil(bits.size(), 8));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = Read(8 * i, 8);
    return bytes;
  }
  std::vector<bool> bits;
};

// Reserves exactly the count bits that it writes, so the budget is used up without being exceeded.
Status WriteBits(size_t count, uint64_t value, BitWriter* writer) {
  return writer->WriteWithBudget(count, [&] {
    writer->Write(count, value);
    return Status::Ok();
  });
}

TEST(BitWriter, PacksFromTheLowEnd) {
  BitWriter writer(DefaultMemoryManager());
  ASSERT_OK(WriteBits(3, 5, &writer));
  ASSERT_OK(WriteBits(8, 0xAB, &writer));
  // 5 takes bits 0 to 2 and 0xAB << 3 is 0x558, together 0x55D, stored low byte first. That is 11
  // bits, so the writer is not at a byte boundary and whole bytes are refused.
  EXPECT_THAT(writer.Bytes(), ElementsAre(0x5D, 0x05));
  EXPECT_ERROR(writer.AppendBytes(std::vector<uint8_t>{1}));
}

TEST(BitWriter, MatchesTheModelOnPoisonedMemory) {
  test::TrackingMemory memory;
  test::Random random(1);
  BitWriter writer(memory.manager());
  BitList model;
  for (int step = 0; step < 3000; ++step) {
    const size_t count = random.OneIn(4) ? 56 : random.Below(57);
    const uint64_t value = random.Bits() & LowBitsMask(count);
    if (random.OneIn(3)) {
      BitWriter other(memory.manager());
      ASSERT_OK(WriteBits(count, value, &other));
      ASSERT_OK(WriteBits(count, value, &other));
      ASSERT_OK(writer.AppendUnaligned(other));
      // The other writer holds the value twice. The model gets one copy here and the second after
      // the branch.
      model.Write(count, value);
    } else {
      ASSERT_OK(WriteBits(count, value, &writer));
    }
    model.Write(count, value);
    if (random.OneIn(3)) {
      writer.ZeroPadToByte();
      // Unsigned negation gives the distance to the next byte: 13 bits need 3 more, 16 need none.
      model.Write(-model.bits.size() % 8, 0);
      const std::vector<uint8_t> bytes(random.Below(3), 0xA5);
      ASSERT_OK(writer.AppendBytes(bytes));
      for (uint8_t byte : bytes) model.Write(8, byte);
    }
  }
  EXPECT_EQ(writer.BitsWritten(), model.bits.size());
  EXPECT_THAT(std::move(writer).TakeBytes(), ElementsAreArray(model.Bytes()));
}

TEST(BitWriter, ChargesEachBitToTheInnermostReservation) {
  BitWriter writer(DefaultMemoryManager());
  EncoderStatsRecord stats;
  const auto inner = [&] {
    writer.Write(16, 1);
    return Status::Ok();
  };
  // Only written bits are charged, not the 64 reserved, and the outer layer gets its own 8 rather
  // than 24.
  ASSERT_OK(writer.WriteWithBudget(8, StatsLayer::kToc, &stats, [&] {
    VORN_TRY(writer.WriteWithBudget(64, StatsLayer::kNoise, &stats, inner, true));
    writer.Write(8, 1);
    return Status::Ok();
  }));
  EXPECT_EQ(stats.layer(StatsLayer::kToc).total_bits, 8u);
  EXPECT_EQ(stats.layer(StatsLayer::kToc).histogram_bits, 0u);
  EXPECT_EQ(stats.layer(StatsLayer::kNoise).total_bits, 16u);
  EXPECT_EQ(stats.layer(StatsLayer::kNoise).histogram_bits, 16u);
}

TEST(BitWriter, AnExceededBudgetFailsWithoutLeavingTheStorage) {
  // One bit too many, and far more than the reservation could hold.
  for (size_t bits : {101, 100000}) {
    BitWriter writer(DefaultMemoryManager());
    EXPECT_ERROR(writer.WriteWithBudget(100, [&] {
      for (size_t i = 0; i < bits; ++i) writer.Write(1, 1);
      return Status::Ok();
    }));
  }
  BitWriter writer(DefaultMemoryManager());
  // The body writes nothing, so it is the reservation itself that must fail.
  EXPECT_ERROR(writer.WriteWithBudget(uint64_t{1} << 40, [] { return Status::Ok(); }));
}

TEST(BitReader, MatchesTheModelUpToAndPastTheEnd) {
  test::Random random(2);
  for (size_t size = 0; size < 200; ++size) {
    BitList model;
    for (size_t i = 0; i < size; ++i) model.Write(8, random.Below(256));
    const std::vector<uint8_t> bytes = model.Bytes();
    BitReader reader(bytes);
    // Standing exactly at the end is still in bounds, so the loop runs until a read or skip has
    // gone beyond it.
    for (uint64_t position = 0; position <= 8 * size;) {
      ASSERT_EQ(reader.BitsConsumed(), position);
      ASSERT_TRUE(reader.CheckInBounds());
      const bool skip = random.OneIn(4);
      const size_t count = random.Below(skip ? 150 : 57);
      if (skip) {
        reader.SkipBits(count);
      } else {
        ASSERT_EQ(reader.ReadBits(count), model.Read(position, count));
      }
      position += count;
    }
    // With input present, the first Close reports the overrun and a second one succeeds, though
    // the position is still out of bounds. With no input, the only Close succeeds.
    if (size > 0) {
      EXPECT_ERROR(reader.Close());
    }
    EXPECT_FALSE(reader.CheckInBounds());
    EXPECT_OK(reader.Close());
  }
}

TEST(BitReader, AHugeSkipIsAnOverrun) {
  const uint8_t bytes[16] = {};
  // Cut to 32 bits, 1 << 32 is zero, and so is 1 << 35 once divided into bytes. UINT64_MAX would
  // wrap when added to a position.
  for (uint64_t count : {uint64_t{1} << 32, uint64_t{1} << 35, UINT64_MAX}) {
    BitReader reader(bytes);
    reader.SkipBits(count);
    EXPECT_NEEDS_INPUT(reader.RequireInBounds());
  }
}

TEST(BitReader, PaddingMustBeZero) {
  const uint8_t bytes[] = {0x07, 0x0F};
  BitReader reader(bytes);
  // At a byte boundary the jump consumes nothing, so the next read still starts in the first byte.
  EXPECT_OK(reader.JumpToByteBoundary());
  EXPECT_EQ(reader.ReadBits(3), 7u);
  EXPECT_OK(reader.JumpToByteBoundary());
  EXPECT_EQ(reader.ReadBits(3), 7u);
  // Bit 3 of 0x0F is set and lies in the padding.
  EXPECT_ERROR(reader.JumpToByteBoundary());
}

}  // namespace
}  // namespace vorn
