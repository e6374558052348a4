/*
 * Decodes the box in two parts: bit-packed fields that give the number and sizes of the strings,
 * then, from the next byte boundary, one Brotli stream with the strings' bytes. Nothing in the
 * stream separates the strings, so they must be read in the order used here.
 */
#include "vorn/decoder/jpeg/jbrd_reader.h"

#include "vorn/base/bit_reader.h"
#include "vorn/base/byte_order.h"
#include "vorn/decoder/brotli_decoder.h"
#include "vorn/decoder/jpeg/app_segments.h"

namespace vorn {
namespace {

// Cuts the box's Brotli stream into the record's strings.
class StringReader {
 public:
  StringReader(ByteSpan stream, JpegReconstructionData& jpeg)
      : brotli_(jpeg.memory), input_(stream), jpeg_(jpeg) {}

  Status ReadString(JpegString* string) {
    VORN_TRY_ASSIGN(Span<uint8_t> room, jpeg_.AllocateString(string));
    // An empty string takes nothing from the stream.
    if (room.empty()) return Status::Ok();
    // The stream may well go on after this string, so any result but an error will do. Room left
    // over means that the stream ended too early.
    VORN_REQUIRE(brotli_.Decompress(&input_, &room) != StreamResult::kError && room.empty());
    return Status::Ok();
  }

  Status ReadSegment(JpegString* segment) {
    VORN_TRY(ReadString(segment));
    // The length field counts itself but not the marker byte in front of it: a segment of 10 bytes
    // must say 9.
    const size_t length_field = LoadBigEndian<uint16_t>(&jpeg_.Bytes(*segment)[1]);
    VORN_REQUIRE(length_field + 1 == segment->size);
    return Status::Ok();
  }

  // The strings must use up the stream, and the stream the box.
  Status Finish() {
    // One spare byte gives the decoder room to run on to the end of the stream. If it gets filled,
    // the stream held more than the strings.
    uint8_t excess[1];
    Span<uint8_t> room(excess);
    VORN_REQUIRE(brotli_.Decompress(&input_, &room) == StreamResult::kComplete);
    VORN_REQUIRE(!room.empty() && input_.empty());
    return Status::Ok();
  }

 private:
  BrotliDecoder brotli_;
  ByteSpan input_;
  JpegReconstructionData& jpeg_;
};

}  // namespace

Status DecodeJpegReconstructionData(ByteSpan content, JpegReconstructionData& jpeg) {
  BitReader reader(content);
  VORN_TRY(ReadFieldBundle(reader, jpeg));
  VORN_TRY(reader.JumpToByteBoundary());

  StringReader strings(content.subspan(static_cast<size_t>(reader.BitsConsumed() / 8)), jpeg);
  for (JpegAppMarker& app : jpeg.app_markers) {
    if (app.type == JpegAppMarkerType::kOther) {
      VORN_TRY(strings.ReadSegment(&app.segment));
    } else {
      // These segments take nothing from the stream, as their content comes later from elsewhere.
      VORN_REQUIRE(HasRoomForSignature(app));
    }
  }
  for (JpegString& comment : jpeg.com_markers) VORN_TRY(strings.ReadSegment(&comment));
  for (JpegString& stray : jpeg.inter_marker_bytes) VORN_TRY(strings.ReadString(&stray));
  VORN_TRY(strings.ReadString(&jpeg.trailing_bytes));
  return strings.Finish();
}

}  // namespace vorn
