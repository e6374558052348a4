// Reads the codestream's bits, least significant first.

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "vorn/base/byte_order.h"
#include "vorn/base/integer_math.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"

namespace vorn {

// No read fails: past the end of its bytes the reader supplies zeros, and CheckInBounds or Close
// tell afterwards. A hot loop may work on a local copy, which then lives in registers.
class BitReader {
 public:
  // A refill leaves at least this many bits held.
  static constexpr size_t kMaxBitsPerRead = 56;

  BitReader() = default;
  explicit BitReader(ByteSpan bytes)
      : next_(bytes.begin()), end_(bytes.end()), first_(bytes.begin()) {}

  VORN_INLINE void Refill() {
    const size_t wanted = (63 - bits_held_) / 8;
    const auto left = static_cast<size_t>(end_ - next_);
    if (VORN_LIKELY(left >= sizeof(uint64_t))) {
      buffer_ |= LoadLittleEndian<uint64_t>(next_) << bits_held_;
      next_ += wanted;
    } else {
      const size_t taken = std::min(wanted, left);
      buffer_ |= LoadTail(next_, left) << bits_held_;
      next_ += taken;
      zero_bytes_ += wanted - taken;
    }
    bits_held_ |= kMaxBitsPerRead;
  }

  // These three do not refill: `count` is at most bits_held().
  VORN_INLINE uint64_t PeekHeldBits(size_t count) const {
    VORN_ASSERT(count <= bits_held_);
    return buffer_ & LowBitsMask(count);
  }
  VORN_INLINE void SkipHeldBits(size_t count) {
    VORN_ASSERT(count <= bits_held_);
    buffer_ >>= count;
    bits_held_ -= count;
  }
  VORN_INLINE uint64_t ReadHeldBits(size_t count) {
    const uint64_t bits = PeekHeldBits(count);
    SkipHeldBits(count);
    return bits;
  }

  VORN_INLINE uint64_t PeekBits(size_t count) {
    Refill();
    return PeekHeldBits(count);
  }
  VORN_INLINE uint64_t ReadBits(size_t count) {
    Refill();
    return ReadHeldBits(count);
  }

  // For at most 32 bits. Not inlined: meant for headers and tables.
  uint32_t ReadBits32(size_t count);
  bool ReadBool() { return ReadBits32(1) != 0; }

  void SkipBits(uint64_t count);

  // Fails if a skipped bit is set.
  Status JumpToByteBoundary();

  size_t bits_held() const { return bits_held_; }
  size_t InputBytes() const { return static_cast<size_t>(end_ - first_); }
  uint64_t InputBits() const { return uint64_t{InputBytes()} * 8; }
  uint64_t BitsConsumed() const {
    return (static_cast<uint64_t>(next_ - first_) + zero_bytes_) * 8 - bits_held_;
  }
  bool HasOverrun() const { return zero_bytes_ * 8 > bits_held_; }

  // Whether every consumed bit was real. The caller answers for the result: Close will not report
  // this overrun again.
  [[nodiscard]] bool CheckInBounds() {
    checked_position_ = BitsConsumed();
    return !HasOverrun();
  }

  // CheckInBounds for a structure that can be resumed: an overrun means that more input is needed.
  Status RequireInBounds() { return CheckInBounds() ? Status::Ok() : Status::NeedsInput(); }

  // Fails on an overrun that no CheckInBounds has seen. A reader that is given up need not be
  // closed.
  Status Close() const;

 private:
  // Up to 7 bytes, little-endian.
  VORN_COLD static uint64_t LoadTail(const uint8_t* bytes, size_t count);

  // Bits above bits_held_ are either zero or the next bits of the stream.
  uint64_t buffer_ = 0;
  size_t bits_held_ = 0;
  const uint8_t* next_ = nullptr;
  const uint8_t* end_ = nullptr;
  const uint8_t* first_ = nullptr;
  uint64_t zero_bytes_ = 0;
  uint64_t checked_position_ = 0;
};

}  // namespace vorn
