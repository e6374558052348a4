// A bit writer whose whole state fits in registers. It checks nothing: its user provides room for
// the worst case.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/bit_writer.h"
#include "vorn/base/byte_order.h"

namespace vorn {

class FastBitWriter {
 public:
  static constexpr size_t BufferBytes(size_t max_bits) {
    return max_bits / 8 + 2 * sizeof(uint64_t);
  }

  explicit FastBitWriter(uint8_t* buffer) : first_(buffer), next_(buffer) {}

  // At most 56 bits.
  VORN_INLINE void Write(uint32_t count, uint64_t bits) {
    pending_ |= bits << pending_count_;
    pending_count_ += count;
    StoreLittleEndian(pending_, next_);
    next_ += pending_count_ / 8;
    pending_ >>= pending_count_ & ~7u;
    pending_count_ %= 8;
  }

  Status AppendTo(BitWriter* writer) const {
    return writer->AppendBits(first_, static_cast<uint64_t>(next_ - first_) * 8 + pending_count_);
  }

 private:
  uint8_t* first_;
  uint8_t* next_;
  uint64_t pending_ = 0;
  uint32_t pending_count_ = 0;
};

}  // namespace vorn
