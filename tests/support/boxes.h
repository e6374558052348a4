// Puts container files together by hand.

#pragma once

#include <brotli/encode.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "vorn/base/span.h"

namespace vorn::test {

using Bytes = std::vector<uint8_t>;

inline Bytes Join(std::initializer_list<ByteSpan> pieces) {
  Bytes joined;
  for (const ByteSpan piece : pieces) joined.insert(joined.end(), piece.begin(), piece.end());
  return joined;
}

inline Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Fills from the last byte back, taking the low 8 bits each time: BigEndian(258, 4) gives 0, 0, 1,
// 2. Bits that do not fit in `size` bytes are dropped.
inline Bytes BigEndian(uint64_t value, size_t size) {
  Bytes bytes(size);
  for (size_t i = size; i-- > 0; value >>= 8) bytes[i] = static_cast<uint8_t>(value);
  return bytes;
}

inline Bytes Brotli(ByteSpan bytes) {
  size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  Bytes compressed(size);
  // `size` goes in as the capacity and comes back as the compressed length.
  BrotliEncoderCompress(4, 16, BROTLI_MODE_GENERIC, bytes.size(), bytes.data(), &size,
                        compressed.data());
  compressed.resize(size);
  return compressed;
}

inline Bytes Box(std::string_view type, ByteSpan content) {
  // The size counts the 8 header bytes too, so 10 bytes of content give 18. That holds only for a
  // `type` of four characters.
  return Join({BigEndian(8 + content.size(), 4), Text(type), content});
}

// With a 64-bit size.
inline Bytes LargeBox(std::string_view type, ByteSpan content) {
  return Join({BigEndian(1, 4), Text(type), BigEndian(16 + content.size(), 8), content});
}

inline Bytes UnboundedBox(std::string_view type, ByteSpan content) {
  return Join({BigEndian(0, 4), Text(type), content});
}

inline Bytes BrotliBox(std::string_view type, ByteSpan content) {
  return Box("brob", Join({Text(type), Brotli(content)}));
}

inline Bytes PartBox(uint32_t index, bool is_last, ByteSpan content) {
  // The top bit marks the last part: index 2 as the last gives 0x80000002.
  return Box("jxlp", Join({BigEndian(index | uint32_t{is_last} << 31, 4), content}));
}

inline Bytes SignatureBox() { return Box("JXL ", Text("\r\n\x87\n")); }
// The explicit length keeps the zero bytes, at which a plain literal would end.
inline Bytes FileTypeBox() { return Box("ftyp", Text({"jxl \0\0\0\0jxl ", 12})); }

inline Bytes Container(std::initializer_list<ByteSpan> boxes) {
  return Join({SignatureBox(), FileTypeBox(), Join(boxes)});
}

}  // namespace vorn::test
