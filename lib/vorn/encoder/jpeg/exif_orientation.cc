/*
 * Looks up the orientation in the first directory of a TIFF block of either byte order; malformed
 * data gives no value.
 */
#include "vorn/encoder/jpeg/exif_orientation.h"

#include "vorn/base/byte_order.h"

namespace vorn {

std::optional<uint32_t> ReadExifOrientation(ByteSpan tiff) {
  constexpr size_t kHeaderBytes = 8;
  constexpr size_t kEntryBytes = 12;
  constexpr uint32_t kLittleEndianMark = 0x49492A00;
  constexpr uint32_t kBigEndianMark = 0x4D4D002A;
  constexpr uint32_t kOrientationTag = 274;
  constexpr uint32_t kTypeShort = 3;

  if (tiff.size() < kHeaderBytes) return std::nullopt;
  const auto mark = LoadBigEndian<uint32_t>(tiff.data());
  if (mark != kLittleEndianMark && mark != kBigEndianMark) return std::nullopt;
  // Values are loaded as little-endian, then swapped for a big-endian file: the bytes 00 06 load
  // as 0x0600 and become 6.
  const auto in_order = [&](auto value) -> uint32_t {
    return mark == kBigEndianMark ? SwapBytes(value) : value;
  };
  const auto u16 = [&](size_t at) { return in_order(LoadLittleEndian<uint16_t>(&tiff[at])); };
  const auto u32 = [&](size_t at) { return in_order(LoadLittleEndian<uint32_t>(&tiff[at])); };

  const size_t directory = u32(4);
  // Keeps the first entry's offset within the data, so that the loop's subtraction cannot wrap.
  // The sum is 64-bit because the offset may be close to 2^32.
  if (directory < kHeaderBytes || uint64_t{directory} + 2 > tiff.size()) return std::nullopt;
  size_t entry = directory + 2;
  for (uint32_t left = u16(directory); left > 0 && tiff.size() - entry >= kEntryBytes; --left) {
    if (u16(entry) == kOrientationTag) {
      // A SHORT fills the first two of the four value bytes in both byte orders.
      const uint32_t value = u16(entry + 8);
      const bool is_one_short = u16(entry + 2) == kTypeShort && u32(entry + 4) == 1;
      if (is_one_short && value >= 1 && value <= 8) return value;
      break;
    }
    entry += kEntryBytes;
  }
  return std::nullopt;
}

}  // namespace vorn
