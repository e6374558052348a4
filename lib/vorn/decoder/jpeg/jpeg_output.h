// The bytes and bits of a JPEG file on their way into the application's buffer.

#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "vorn/base/byte_order.h"
#include "vorn/base/compiler.h"
#include "vorn/base/span.h"
#include "vorn/headers/jpeg_syntax.h"

namespace vorn {

// Fills a buffer. What does not fit is dropped and remembered, so that writers need not check.
class JpegByteSink {
 public:
  explicit JpegByteSink(Span<uint8_t> buffer) : next_(buffer.begin()), end_(buffer.end()) {}

  size_t room() const { return static_cast<size_t>(end_ - next_); }
  bool overflowed() const { return overflowed_; }

  // These two write the low bits of `value`.
  void PutByte(size_t value) {
    if (VORN_UNLIKELY(next_ == end_)) {
      overflowed_ = true;
    } else {
      *next_++ = static_cast<uint8_t>(value);
    }
  }
  void PutUint16(size_t value) {
    PutByte(value >> 8);
    PutByte(value);
  }

  void PutMarker(uint32_t marker) {
    PutByte(jpeg_marker::kPrefix);
    PutByte(marker);
  }

  void PutBytes(ByteSpan bytes) {
    overflowed_ |= bytes.size() > room();
    next_ = std::copy_n(bytes.begin(), std::min(bytes.size(), room()), next_);
  }

  // In entropy-coded data, a zero after every 0xFF keeps it from looking like a marker.
  void PutStuffedByte(uint8_t byte) {
    PutByte(byte);
    if (byte == jpeg_marker::kPrefix) PutByte(0);
  }

  VORN_INLINE void PutStuffedWord(uint32_t word) {
    if (VORN_LIKELY(!HasMarkerPrefixByte(word) && room() >= sizeof(word))) {
      StoreBigEndian(word, next_);
      next_ += sizeof(word);
    } else {
      PutStuffedWordSlowly(word);
    }
  }

 private:
  VORN_NOINLINE void PutStuffedWordSlowly(uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      PutStuffedByte(static_cast<uint8_t>(word >> shift));
    }
  }

  uint8_t* next_;
  uint8_t* end_;
  bool overflowed_ = false;
};

// The code of each symbol, for one Huffman table slot.
struct HuffmanCodeTable {
  struct Entry {
    uint16_t code;
    // 0 for a symbol that has no code.
    uint16_t length;
  };

  std::array<Entry, 256> entries{};
};

// Writes entropy-coded data, most significant bit first. A hot loop may work on a local copy, which
// then lives in registers.
class JpegBitWriter {
 public:
  explicit JpegBitWriter(JpegByteSink& sink) : sink_(&sink) {}

  // False once a symbol without a code was asked for.
  bool healthy() const { return healthy_; }

  // `count` is at most 32, and `bits` has nothing set above it.
  VORN_INLINE void WriteBits(uint32_t count, uint32_t bits) {
    pending_ = pending_ << count | bits;
    num_pending_ += count;
    if (num_pending_ >= 32) {
      num_pending_ -= 32;
      sink_->PutStuffedWord(static_cast<uint32_t>(pending_ >> num_pending_));
    }
  }

  // A symbol, and then at most 16 bits.
  VORN_INLINE void WriteSymbol(const HuffmanCodeTable& table, uint32_t symbol, uint32_t count = 0,
                               uint32_t bits = 0) {
    const HuffmanCodeTable::Entry entry = table.entries[symbol];
    if (VORN_UNLIKELY(entry.length == 0)) healthy_ = false;
    WriteBits(entry.length + count, uint32_t{entry.code} << count | bits);
  }

  uint32_t BitsToByteBoundary() const { return (8 - num_pending_ % 8) % 8; }

  // Fills the last byte with `padding`, and hands everything to the sink.
  void JumpToByteBoundary(uint32_t padding) {
    WriteBits(BitsToByteBoundary(), padding);
    while (num_pending_ > 0) {
      num_pending_ -= 8;
      sink_->PutStuffedByte(static_cast<uint8_t>(pending_ >> num_pending_));
    }
  }

 private:
  JpegByteSink* sink_;
  // Only the low `num_pending_` bits count, which are fewer than 32.
  uint64_t pending_ = 0;
  uint32_t num_pending_ = 0;
  bool healthy_ = true;
};

}  // namespace vorn
