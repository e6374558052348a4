/*
 * Reads a box header without consuming it. BoxHeaderSize picks the short or long form from the
 * first size field, and PeekBoxHeader turns the size into file positions.
 */
#include "vorn/decoder/box_header.h"

#include "vorn/base/byte_order.h"

namespace vorn {

size_t BoxHeaderSize(ByteSpan bytes) {
  const bool is_large = bytes.size() >= kSmallBoxHeaderSize &&
                        LoadBigEndian<uint32_t>(bytes.data()) == kLargeBoxSizeMarker;
  return is_large ? kLargeBoxHeaderSize : kSmallBoxHeaderSize;
}

ValueOrStatus<BoxHeader> PeekBoxHeader(const InputWindow& window) {
  const ByteSpan bytes = window.bytes();
  const size_t header_size = BoxHeaderSize(bytes);
  if (bytes.size() < header_size) return Status::NeedsInput();
  const uint64_t size = header_size == kLargeBoxHeaderSize
                            ? LoadBigEndian<uint64_t>(&bytes[kSmallBoxHeaderSize])
                            : LoadBigEndian<uint32_t>(&bytes[0]);
  BoxHeader box;
  box.begin = window.position();
  // Size 0 means the box runs to the end of the file. Any other size counts the header too, and
  // the subtraction keeps box.begin + size from wrapping or reaching kEndOfFile, which marks an
  // unbounded box.
  VORN_REQUIRE(size == 0 || (size >= header_size && size < kEndOfFile - box.begin));
  box.content_begin = box.begin + header_size;
  box.content_end = size == 0 ? kEndOfFile : box.begin + size;

  box.type = box.decoded_type = LoadBoxType(&bytes[sizeof(uint32_t)]);
  if (box.type == kBrotliBox) {
    if (bytes.size() < header_size + sizeof(BoxType)) return Status::NeedsInput();
    box.decoded_type = LoadBoxType(&bytes[header_size]);
  }
  return box;
}

}  // namespace vorn
