// The constants of a JPEG file (ITU-T T.81): its markers, its coefficient order, and the APP
// segments whose payload a JPEG XL file stores in its own way.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vorn/base/span.h"

namespace vorn {

// A marker is kPrefix followed by one of the other values.
namespace jpeg_marker {

inline constexpr uint8_t kPrefix = 0xFF;

inline constexpr uint8_t kSofBaseline = 0xC0;
inline constexpr uint8_t kSofExtended = 0xC1;
inline constexpr uint8_t kSofProgressive = 0xC2;
inline constexpr uint8_t kDht = 0xC4;
inline constexpr uint8_t kSofArithmetic = 0xC9;
inline constexpr uint8_t kSofArithmeticProgressive = 0xCA;
inline constexpr uint8_t kRst0 = 0xD0;
inline constexpr uint8_t kSoi = 0xD8;
inline constexpr uint8_t kEoi = 0xD9;
inline constexpr uint8_t kSos = 0xDA;
inline constexpr uint8_t kDqt = 0xDB;
inline constexpr uint8_t kDri = 0xDD;
inline constexpr uint8_t kApp0 = 0xE0;
inline constexpr uint8_t kApp1 = 0xE1;
inline constexpr uint8_t kApp2 = 0xE2;
inline constexpr uint8_t kApp14 = 0xEE;
inline constexpr uint8_t kCom = 0xFE;

// No marker: in a marker sequence it stands for bytes that belong to no segment.
inline constexpr uint8_t kInterMarkerBytes = 0xFF;

inline constexpr uint32_t kNumRestartMarkers = 8;

constexpr bool IsApp(uint8_t marker) { return (marker & 0xF0) == kApp0; }
constexpr bool IsRestart(uint8_t marker) { return (marker & 0xF8) == kRst0; }

}  // namespace jpeg_marker

inline constexpr size_t kJpegMarkerSize = 2;
// The length that follows a segment's marker counts itself.
inline constexpr size_t kJpegLengthFieldSize = 2;

inline constexpr uint32_t kJpegSamplePrecision = 8;

inline bool StartsWithMarker(ByteSpan bytes, uint32_t marker) {
  return bytes.size() >= kJpegMarkerSize && bytes[0] == jpeg_marker::kPrefix && bytes[1] == marker;
}

// Whether any byte of `word` is 0xFF, and so is followed by a zero in entropy-coded data.
constexpr bool HasMarkerPrefixByte(uint32_t word) {
  return ((~word - 0x01010101) & word & 0x80808080) != 0;
}

// APP and COM segments are kept from the marker's second byte on: that byte, two bytes of length,
// and the content.
inline constexpr size_t kJpegSegmentHeaderSize = 1 + kJpegLengthFieldSize;

// What identifies one kind of APP segment, and where its payload starts.
struct JpegAppSignature {
  uint8_t marker;
  std::string_view text;
  size_t payload_offset;
};

// Between an ICC chunk's signature and its payload stand its number, from 1, and the chunk count.
inline constexpr JpegAppSignature kJpegIccSignature{jpeg_marker::kApp2, {"ICC_PROFILE\0", 12}, 17};
inline constexpr size_t kJpegIccNumberOffset = 15;
inline constexpr size_t kJpegIccCountOffset = 16;

inline constexpr JpegAppSignature kJpegExifSignature{jpeg_marker::kApp1, {"Exif\0\0", 6}, 9};
inline constexpr JpegAppSignature kJpegXmpSignature{
    jpeg_marker::kApp1, {"http://ns.adobe.com/xap/1.0/\0", 29}, 32};

// An 'Exif' box has a four-byte offset of the TIFF header in front of the segment's payload.
inline constexpr size_t kExifBoxOffsetSize = 4;

// For each position in coding order, the coefficient's place in the row-major block.
inline constexpr std::array<uint8_t, 64> kJpegZigZag = [] {
  std::array<uint8_t, 64> order{};
  size_t count = 0;
  for (int diagonal = 0; diagonal < 15; ++diagonal) {
    for (int i = 0; i <= diagonal; ++i) {
      const int y = diagonal % 2 == 1 ? i : diagonal - i;
      const int x = diagonal - y;
      if (x < 8 && y < 8) order[count++] = static_cast<uint8_t>(y * 8 + x);
    }
  }
  return order;
}();

// Huffman symbols of AC coefficients are (zero run << 4) | magnitude bits.
inline constexpr uint32_t kJpegEndOfBlock = 0x00;
inline constexpr uint32_t kJpegSixteenZeros = 0xF0;
inline constexpr uint32_t kJpegZerosPerRun = 16;

}  // namespace vorn
