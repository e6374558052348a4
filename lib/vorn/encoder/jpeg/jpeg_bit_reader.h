// Reads the entropy-coded data of a JPEG scan: bits, most significant first, and Huffman symbols.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vorn/base/byte_order.h"
#include "vorn/base/compiler.h"
#include "vorn/base/span.h"
#include "vorn/headers/jpeg_reconstruction_data.h"
#include "vorn/headers/jpeg_syntax.h"

namespace vorn {

// Decodes one Huffman code. Starts without any symbol.
class HuffmanLookupTable {
 public:
  struct Match {
    uint16_t symbol;
    uint16_t length;
  };

  // For bits that are no code, or the sentinel's. No AC or DC symbol is as large.
  static constexpr uint16_t kNoSymbol = JpegHuffmanCode::kSentinel;

  // `huffman` is not oversubscribed.
  void Build(const JpegHuffmanCode& huffman);

  // The code with which 16 bits begin.
  VORN_INLINE Match Find(uint32_t bits) const {
    const Match match = short_codes_[bits >> (kJpegMaxCodeLength - kShortCodeBits)];
    return VORN_LIKELY(match.length != 0) ? match : FindLongCode(bits);
  }

 private:
  static constexpr size_t kShortCodeBits = 10;

  Match FindLongCode(uint32_t bits) const;

  // By the next bits. The length is 0 where they do not hold a whole code.
  std::array<Match, 1 << kShortCodeBits> short_codes_{};
  // Per length: the first code beyond those of that length, and what turns one of them into an
  // index of `symbols_`.
  std::array<uint32_t, kJpegMaxCodeLength + 1> end_code_{};
  std::array<uint32_t, kJpegMaxCodeLength + 1> index_offset_{};
  std::array<uint16_t, JpegHuffmanCode::kSentinel + 1> symbols_{};
};

// Reads up to the next marker and supplies zeros from there on; HasOverrun tells afterwards. A hot
// loop may work on a local copy, which then lives in registers.
class JpegBitReader {
 public:
  explicit JpegBitReader(ByteSpan bytes)
      : first_(bytes.begin()), next_(bytes.begin()), end_(bytes.end()) {}

  // Leaves at least 16 bits held for ReadHeldBits.
  VORN_INLINE uint32_t ReadHuffmanSymbol(const HuffmanLookupTable& table) {
    Refill();
    const auto match = table.Find(static_cast<uint32_t>(window_ >> (64 - kJpegMaxCodeLength)));
    Skip(match.length);
    return match.symbol;
  }

  // `count` is 0 to 16.
  VORN_INLINE uint32_t ReadHeldBits(uint32_t count) {
    const uint32_t bits = static_cast<uint32_t>(window_ >> 48) >> (16 - count);
    Skip(count);
    return bits;
  }

  VORN_INLINE uint32_t ReadBit() {
    Refill();
    return ReadHeldBits(1);
  }

  bool HasOverrun() const { return zero_bytes_ * 8 > bits_held_; }

  // What is left of the byte last begun. These bits are held.
  uint32_t BitsToByteBoundary() const { return bits_held_ % 8; }

  // The bytes after those that have been read. Only at a byte boundary, without an overrun.
  ByteSpan UnreadBytes() const;

 private:
  // Makes sure of 32 bits.
  VORN_INLINE void Refill() {
    if (bits_held_ >= 32) return;
    uint32_t word = 0;
    if (VORN_LIKELY(end_ - next_ >= 4 &&
                    !HasMarkerPrefixByte(word = LoadBigEndian<uint32_t>(next_)))) {
      next_ += sizeof(word);
    } else {
      for (size_t i = 0; i < sizeof(word); ++i) word = word << 8 | FetchByte();
    }
    window_ |= uint64_t{word} << (32 - bits_held_);
    bits_held_ += 32;
  }

  VORN_INLINE uint8_t FetchByte() {
    if (next_ != end_ && *next_ != jpeg_marker::kPrefix) return *next_++;
    if (end_ - next_ >= 2 && next_[1] == 0) {
      next_ += 2;
      return jpeg_marker::kPrefix;
    }
    ++zero_bytes_;
    return 0;
  }

  VORN_INLINE void Skip(uint32_t count) {
    window_ <<= count;
    bits_held_ -= count;
  }

  const uint8_t* first_;
  const uint8_t* next_;
  const uint8_t* end_;
  // The next bit is the highest.
  uint64_t window_ = 0;
  uint32_t bits_held_ = 0;
  uint32_t zero_bytes_ = 0;
};

}  // namespace vorn
