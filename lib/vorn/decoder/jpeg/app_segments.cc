/*
 * Works out how large the Exif and XMP boxes must be, and writes ICC, Exif and XMP payloads back
 * into their marker segments. Each marker record already fixes the size of its segment, so the
 * payload size follows from subtracting the signature's payload_offset, and content of another
 * size is refused. HasRoomForSignature must have held for a marker before the other functions see
 * it, or that subtraction would wrap.
 */
#include "vorn/decoder/jpeg/app_segments.h"

#include <algorithm>

#include "vorn/base/byte_order.h"
#include "vorn/headers/jpeg_syntax.h"

namespace vorn {
namespace {

const JpegAppSignature& SignatureOf(const JpegAppMarker& app) {
  VORN_ASSERT(app.type != JpegAppMarkerType::kOther);
  if (app.type == JpegAppMarkerType::kIcc) return kJpegIccSignature;
  return app.type == JpegAppMarkerType::kExif ? kJpegExifSignature : kJpegXmpSignature;
}

size_t PayloadSize(const JpegAppMarker& app) {
  return app.segment.size - SignatureOf(app).payload_offset;
}

size_t CountMarkers(const JpegReconstructionData& jpeg, JpegAppMarkerType type) {
  return std::count_if(jpeg.app_markers.begin(), jpeg.app_markers.end(),
                       [type](const JpegAppMarker& app) { return app.type == type; });
}

// `prefix_size` bytes stand in front of the payload in the box.
ValueOrStatus<size_t> BoxSize(const JpegReconstructionData& jpeg, JpegAppMarkerType type,
                              size_t prefix_size) {
  VORN_REQUIRE(CountMarkers(jpeg, type) <= 1);
  for (const JpegAppMarker& app : jpeg.app_markers) {
    if (app.type == type) return prefix_size + PayloadSize(app);
  }
  return size_t{0};
}

ValueOrStatus<Span<uint8_t>> BuildSegment(ByteSpan payload, JpegAppMarker& app,
                                          JpegReconstructionData& jpeg) {
  const JpegAppSignature& signature = SignatureOf(app);
  VORN_TRY_ASSIGN(const Span<uint8_t> bytes, jpeg.AllocateString(&app.segment));
  bytes[0] = signature.marker;
  // The length field counts itself but not the marker byte in front of it, so a segment of 100
  // bytes stores 99.
  StoreBigEndian(static_cast<uint16_t>(bytes.size() - 1), &bytes[1]);
  std::copy(signature.text.begin(), signature.text.end(), &bytes[kJpegSegmentHeaderSize]);
  // For ICC the payload starts after a gap behind the text, which FillIccMarkers fills with the
  // chunk number and count.
  std::copy(payload.begin(), payload.end(), bytes.data() + signature.payload_offset);
  return bytes;
}

Status FillFromBox(ByteSpan content, JpegAppMarkerType type, size_t prefix_size,
                   JpegReconstructionData& jpeg) {
  for (JpegAppMarker& app : jpeg.app_markers) {
    if (app.type != type) continue;
    // The prefix is part of the expected size but is not copied into the segment.
    VORN_REQUIRE(content.size() == prefix_size + PayloadSize(app));
    VORN_TRY(BuildSegment(content.subspan(prefix_size), app, jpeg).status());
  }
  return Status::Ok();
}

}  // namespace

bool HasRoomForSignature(const JpegAppMarker& app) {
  return app.segment.size >= SignatureOf(app).payload_offset;
}

ValueOrStatus<size_t> ExifBoxSize(const JpegReconstructionData& jpeg) {
  return BoxSize(jpeg, JpegAppMarkerType::kExif, kExifBoxOffsetSize);
}

ValueOrStatus<size_t> XmpBoxSize(const JpegReconstructionData& jpeg) {
  return BoxSize(jpeg, JpegAppMarkerType::kXmp, 0);
}

Status FillIccMarkers(ByteSpan profile, JpegReconstructionData& jpeg) {
  const size_t num_chunks = CountMarkers(jpeg, JpegAppMarkerType::kIcc);
  size_t number = 0;
  size_t placed = 0;
  for (JpegAppMarker& app : jpeg.app_markers) {
    if (app.type != JpegAppMarkerType::kIcc) continue;
    const size_t size = PayloadSize(app);
    // placed never exceeds the profile size, so the subtraction cannot wrap.
    VORN_REQUIRE(size <= profile.size() - placed);
    VORN_TRY_ASSIGN(const Span<uint8_t> chunk,
                    BuildSegment(profile.subspan(placed, size), app, jpeg));
    // Numbers start at 1: a profile of 100 bytes over payloads of 60 and 40 becomes chunks 1 of 2
    // and 2 of 2.
    chunk[kJpegIccNumberOffset] = static_cast<uint8_t>(++number);
    chunk[kJpegIccCountOffset] = static_cast<uint8_t>(num_chunks);
    placed += size;
  }
  // Nothing placed is fine, as without ICC markers; otherwise the chunks must use up the whole
  // profile.
  VORN_REQUIRE(placed == 0 || placed == profile.size());
  return Status::Ok();
}

Status FillExifMarker(ByteSpan box_content, JpegReconstructionData& jpeg) {
  return FillFromBox(box_content, JpegAppMarkerType::kExif, kExifBoxOffsetSize, jpeg);
}

Status FillXmpMarker(ByteSpan box_content, JpegReconstructionData& jpeg) {
  return FillFromBox(box_content, JpegAppMarkerType::kXmp, 0, jpeg);
}

}  // namespace vorn
