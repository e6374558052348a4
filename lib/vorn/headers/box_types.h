// The boxes of the ISO/IEC 18181-2 container that the codec knows.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vorn {

using BoxType = std::array<uint8_t, 4>;

inline BoxType LoadBoxType(const void* four_bytes) {
  BoxType type;
  std::memcpy(type.data(), four_bytes, type.size());
  return type;
}

// A 32-bit size and the type; if that size is the marker, a 64-bit size follows.
inline constexpr size_t kSmallBoxHeaderSize = 8;
inline constexpr size_t kLargeBoxHeaderSize = 16;
inline constexpr uint32_t kLargeBoxSizeMarker = 1;

// Set in the index with which the last 'jxlp' box begins.
inline constexpr uint32_t kLastCodestreamPart = 0x80000000;

// The whole first box of a container.
inline constexpr uint8_t kContainerSignature[12] = {0,   0,   0,    0x0C, 'J',  'X',
                                                    'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};

inline constexpr BoxType kFileTypeBox = {'f', 't', 'y', 'p'};
inline constexpr BoxType kLevelBox = {'j', 'x', 'l', 'l'};
inline constexpr BoxType kCodestreamBox = {'j', 'x', 'l', 'c'};
inline constexpr BoxType kCodestreamPartBox = {'j', 'x', 'l', 'p'};
inline constexpr BoxType kFrameIndexBox = {'j', 'x', 'l', 'i'};
inline constexpr BoxType kJpegReconstructionBox = {'j', 'b', 'r', 'd'};
inline constexpr BoxType kBrotliBox = {'b', 'r', 'o', 'b'};
inline constexpr BoxType kExifBox = {'E', 'x', 'i', 'f'};
inline constexpr BoxType kXmpBox = {'x', 'm', 'l', ' '};

}  // namespace vorn
