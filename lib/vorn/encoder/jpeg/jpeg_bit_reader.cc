/*
 * Builds the tables for Huffman decoding, resolves the codes too long for the direct lookup, and
 * finds where the unread bytes begin.
 */
#include "vorn/encoder/jpeg/jpeg_bit_reader.h"

#include <algorithm>

namespace vorn {

// Codes are canonical, as in T.81 Annex C.
void HuffmanLookupTable::Build(const JpegHuffmanCode& huffman) {
  short_codes_ = {};
  uint32_t code = 0;
  uint32_t index = 0;
  for (uint16_t length = 1; length <= kJpegMaxCodeLength; ++length, code <<= 1) {
    // May wrap below zero; adding a code wraps it back. After a single 2-bit code, length 3 starts
    // with index 1 and code 2, and 2 plus the offset is 1 again.
    index_offset_[length] = index - code;
    for (uint32_t i = 0; i < huffman.counts[length]; ++i, ++index, ++code) {
      symbols_[index] = static_cast<uint16_t>(huffman.symbols[index]);
      if (length > kShortCodeBits) continue;
      const size_t free_bits = kShortCodeBits - length;
      std::fill_n(&short_codes_[code << free_bits], 1 << free_bits, Match{symbols_[index], length});
    }
    end_code_[length] = code;
  }
}

HuffmanLookupTable::Match HuffmanLookupTable::FindLongCode(uint32_t bits) const {
  for (uint16_t length = kShortCodeBits + 1; length <= kJpegMaxCodeLength; ++length) {
    const uint32_t code = bits >> (kJpegMaxCodeLength - length);
    if (code < end_code_[length]) return {symbols_[code + index_offset_[length]], length};
  }
  return {kNoSymbol, 0};
}

ByteSpan JpegBitReader::UnreadBytes() const {
  VORN_ASSERT(BitsToByteBoundary() == 0 && !HasOverrun());
  const uint8_t* position = next_;
  // Walks back over the bytes that are held but unread. Supplied zeros came from no byte of the
  // file, and a stuffed FF 00 is one held byte but two in the file.
  for (uint32_t held = bits_held_ / 8 - zero_bytes_; held > 0; --held) {
    --position;
    const bool is_stuffing = position != first_ && position[-1] == jpeg_marker::kPrefix;
    if (is_stuffing) --position;
  }
  return {position, static_cast<size_t>(end_ - position)};
}

}  // namespace vorn
