/*
 * The less frequent parts of the reader: the last few bytes of input, long skips and the checks
 * that report failure.
 */
#include "vorn/base/bit_reader.h"

namespace vorn {

uint64_t BitReader::LoadTail(const uint8_t* bytes, size_t count) {
  uint64_t word = 0;
  for (size_t i = 0; i < count; ++i) word |= uint64_t{bytes[i]} << (8 * i);
  return word;
}

uint32_t BitReader::ReadBits32(size_t count) {
  VORN_ASSERT(count <= 32);
  return static_cast<uint32_t>(ReadBits(count));
}

void BitReader::SkipBits(uint64_t count) {
  if (count > bits_held_) {
    count -= bits_held_;
    // Bits above bits_held_ may come from bytes now skipped, and the next refill would be mixed
    // with them.
    buffer_ = 0;
    bits_held_ = 0;
    const auto left = static_cast<size_t>(end_ - next_);
    if (count / 8 > left) {
      // One byte past the end marks the overrun, and cannot make the position wrap.
      next_ = end_;
      ++zero_bytes_;
    } else {
      next_ += count / 8;
    }
    count %= 8;
    // At most 7 bits remain to skip, and a refill holds at least 56.
    Refill();
  }
  SkipHeldBits(static_cast<size_t>(count));
}

Status BitReader::JumpToByteBoundary() {
  // Input is taken in whole bytes, so with 61 bits held, 5 belong to the current byte.
  VORN_REQUIRE(ReadHeldBits(bits_held_ % 8) == 0);
  return Status::Ok();
}

Status BitReader::Close() const {
  VORN_REQUIRE(first_ == nullptr || checked_position_ >= BitsConsumed() || !HasOverrun());
  return Status::Ok();
}

}  // namespace vorn
