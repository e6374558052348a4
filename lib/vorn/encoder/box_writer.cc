/*
 * Writes boxes whose header, with the size in it, comes before the content. WriteBox can add up
 * its pieces first, while CodestreamBoxWriter leaves a gap, lets the content be written and then
 * seeks back to fill in the header. Both finalize the sink's position as their last step, when no
 * seek back into the box remains.
 */
#include "vorn/encoder/box_writer.h"

#include <array>

#include "vorn/base/byte_order.h"
#include "vorn/base/padded_bytes.h"
#include "vorn/encoder/brotli_compression.h"

namespace vorn {
namespace {

// The largest content whose box size, header included, still fits the 32-bit size field.
constexpr uint64_t kMaxSmallContent = UINT32_MAX - kSmallBoxHeaderSize;

// The width of T decides how many bytes go out, so pass a value of the field's exact type.
template <typename T>
std::array<uint8_t, sizeof(T)> BigEndianBytes(T value) {
  std::array<uint8_t, sizeof(T)> bytes;
  StoreBigEndian(value, bytes.data());
  return bytes;
}

// A large box has a marker in its 32-bit size field, and its real size follows the type in 64
// bits. Sizes count the header: 100 bytes of content after a small header of 8 give 108.
Status EmitBoxHeader(BoxType type, uint64_t content_size, OutputSink& sink) {
  const bool large = content_size > kMaxSmallContent;
  const auto size =
      large ? kLargeBoxSizeMarker : static_cast<uint32_t>(kSmallBoxHeaderSize + content_size);
  VORN_TRY(sink.Write(BigEndianBytes(size)));
  VORN_TRY(sink.Write(type));
  return large ? sink.Write(BigEndianBytes(kLargeBoxHeaderSize + content_size)) : Status::Ok();
}

}  // namespace

Status WriteContainerPreamble(int codestream_level, OutputSink& sink) {
  // The brand, its minor version, and the one compatible brand.
  constexpr uint8_t kFileType[] = {'j', 'x', 'l', ' ', 0, 0, 0, 0, 'j', 'x', 'l', ' '};
  VORN_TRY(sink.Write(kContainerSignature));
  VORN_TRY(WriteBox(kFileTypeBox, {kFileType}, sink));
  if (codestream_level == 5) return Status::Ok();
  const uint8_t level[] = {static_cast<uint8_t>(codestream_level)};
  return WriteBox(kLevelBox, {level}, sink);
}

Status WriteBox(BoxType type, std::initializer_list<ByteSpan> pieces, OutputSink& sink) {
  uint64_t size = 0;
  for (ByteSpan piece : pieces) size += piece.size();
  VORN_TRY(EmitBoxHeader(type, size, sink));
  for (ByteSpan piece : pieces) VORN_TRY(sink.Write(piece));
  return sink.SetFinalizedPosition();
}

Status WriteCompressedBox(const VornMemoryManager* memory, BoxType type, ByteSpan contents,
                          int quality, OutputSink& sink) {
  constexpr int kDefaultQuality = 4;
  VORN_TRY_ASSIGN(const PaddedBytes compressed,
                  BrotliCompress(memory, contents, quality < 0 ? kDefaultQuality : quality));
  // The original type goes first and uncompressed, so a reader can tell what the box holds without
  // decompressing it.
  return WriteBox(kBrotliBox, {type, compressed}, sink);
}

Status CodestreamBoxWriter::WriteCodestreamPartBox(bool is_last, OutputSink& sink,
                                                   FunctionRef<Status()> write_content) {
  const bool is_whole = is_last && part_index_ == 0;
  const uint64_t start = sink.position();
  // Room for a small header, as the length is not known yet.
  VORN_TRY(sink.Seek(start + kSmallBoxHeaderSize));
  if (!is_whole) {
    // Two parts are numbered 0, then 1 combined with kLastCodestreamPart. These four bytes belong
    // to the content and count in content_size.
    VORN_TRY(sink.Write(BigEndianBytes(part_index_++ | (is_last ? kLastCodestreamPart : 0))));
  }
  VORN_TRY(write_content());

  const uint64_t end = sink.position();
  const uint64_t content_size = end - start - kSmallBoxHeaderSize;
  // The gap cannot hold the longer header that larger content would need.
  VORN_REQUIRE(content_size <= kMaxSmallContent);
  VORN_TRY(sink.Seek(start));
  VORN_TRY(EmitBoxHeader(is_whole ? kCodestreamBox : kCodestreamPartBox, content_size, sink));
  // Back to the end, or the next box would overwrite this one's content.
  VORN_TRY(sink.Seek(end));
  return sink.SetFinalizedPosition();
}

}  // namespace vorn
