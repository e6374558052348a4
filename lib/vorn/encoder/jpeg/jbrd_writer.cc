/*
 * Serialises a JPEG file's reconstruction data as a bundle of fields followed by one Brotli stream
 * of raw byte strings. APP segments that are stored elsewhere are first marked by type, and the
 * marks decide which strings the stream leaves out, so marking has to come before joining. The
 * marks are made in the caller's data and may be half set after a failure.
 */
#include "vorn/encoder/jpeg/jbrd_writer.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

#include "vorn/base/bit_writer.h"
#include "vorn/encoder/brotli_compression.h"
#include "vorn/encoder/jpeg/app_payloads.h"

namespace vorn {
namespace {

// Stepping by kBlockSize visits the first coefficient of each block, its DC value. One beyond the
// limit, of either sign, fails the whole build.
Status CheckDcIsRestorable(const JpegReconstructionData& jpeg) {
  for (const JpegComponent& component : jpeg.components) {
    for (size_t i = 0; i < component.coefficients.size(); i += kBlockSize) {
      VORN_REQUIRE(std::abs(component.coefficients[i]) <= kJpegMaxRestorableDc);
    }
  }
  return Status::Ok();
}

// Marks the chunks that continue the numbering. Fails if their set is incomplete.
Status MarkIccChunks(JpegReconstructionData& jpeg) {
  // Counts the chunks accepted so far. One that does not continue the sequence stays unmarked and
  // is no error: of 1/2, 1/2, 2/2 the repeat is skipped and the count of 2 is met. 1/3, 2/3 ends
  // at 2 and fails. Without ICC segments both numbers stay 0, which passes.
  size_t number = 0;
  size_t count = 0;
  for (JpegAppMarker& app : jpeg.app_markers) {
    const ByteSpan segment = jpeg.Bytes(app.segment);
    if (!AppPayload(segment, kJpegIccSignature)) continue;
    if (segment[kJpegIccNumberOffset] != number + 1) continue;
    if (number == 0) count = segment[kJpegIccCountOffset];
    if (segment[kJpegIccCountOffset] != count) continue;
    ++number;
    app.type = JpegAppMarkerType::kIcc;
  }
  VORN_REQUIRE(number == count);
  return Status::Ok();
}

bool MarkedChunksMakeUp(ByteSpan profile, const JpegReconstructionData& jpeg) {
  for (const JpegAppMarker& app : jpeg.app_markers) {
    if (app.type != JpegAppMarkerType::kIcc) continue;
    const ByteSpan chunk = jpeg.Bytes(app.segment).subspan(kJpegIccSignature.payload_offset);
    // Has to come first, since std::equal reads as many bytes of the profile as the chunk has.
    if (chunk.size() > profile.size()) return false;
    if (!std::equal(chunk.begin(), chunk.end(), profile.begin())) return false;
    profile = profile.subspan(chunk.size());
  }
  return profile.empty();
}

void MarkFirstSegment(const JpegAppSignature& signature, size_t min_payload_size,
                      JpegAppMarkerType type, JpegReconstructionData& jpeg) {
  for (JpegAppMarker& app : jpeg.app_markers) {
    const std::optional<ByteSpan> payload = AppPayload(jpeg.Bytes(app.segment), signature);
    if (payload && payload->size() >= min_payload_size) {
      app.type = type;
      return;
    }
  }
}

void UnmarkSegments(JpegReconstructionData& jpeg) {
  for (JpegAppMarker& app : jpeg.app_markers) app.type = JpegAppMarkerType::kOther;
}

Status MarkSegmentsStoredElsewhere(const JbrdOptions& options, JpegReconstructionData& jpeg) {
  UnmarkSegments(jpeg);
  VORN_TRY(MarkIccChunks(jpeg));
  // Chunks that do not add up to the codestream's profile must travel in the box. This resets the
  // type of every segment, so it has to come before the Exif and XMP marks.
  if (!MarkedChunksMakeUp(options.icc_profile, jpeg)) UnmarkSegments(jpeg);
  if (options.exif_in_box) MarkFirstSegment(kJpegExifSignature, 1, JpegAppMarkerType::kExif, jpeg);
  if (options.xmp_in_box) MarkFirstSegment(kJpegXmpSignature, 0, JpegAppMarkerType::kXmp, jpeg);
  return Status::Ok();
}

// Nothing is written between the strings, so their order matters for cutting them apart again.
ValueOrStatus<PaddedBytes> JoinStrings(const JpegReconstructionData& jpeg) {
  PaddedBytes joined(jpeg.memory);
  for (const JpegAppMarker& app : jpeg.app_markers) {
    if (app.type == JpegAppMarkerType::kOther) VORN_TRY(joined.Append(jpeg.Bytes(app.segment)));
  }
  for (const JpegString& comment : jpeg.com_markers) VORN_TRY(joined.Append(jpeg.Bytes(comment)));
  for (const JpegString& stray : jpeg.inter_marker_bytes) {
    VORN_TRY(joined.Append(jpeg.Bytes(stray)));
  }
  VORN_TRY(joined.Append(jpeg.Bytes(jpeg.trailing_bytes)));
  return joined;
}

}  // namespace

ValueOrStatus<PaddedBytes> BuildJbrdPayload(JpegReconstructionData& jpeg,
                                            const JbrdOptions& options) {
  VORN_TRY(CheckDcIsRestorable(jpeg));
  VORN_TRY(MarkSegmentsStoredElsewhere(options, jpeg));

  BitWriter fields(jpeg.memory);
  VORN_TRY(WriteFieldBundle(jpeg, fields, StatsLayer::kHeaders, nullptr));
  // The Brotli stream is appended as whole bytes, so the fields must end on a byte boundary.
  fields.ZeroPadToByte();
  PaddedBytes payload = std::move(fields).TakeBytes();

  VORN_TRY_ASSIGN(const PaddedBytes strings, JoinStrings(jpeg));
  VORN_TRY_ASSIGN(const PaddedBytes compressed,
                  BrotliCompress(jpeg.memory, strings, options.brotli_quality));
  VORN_TRY(payload.Append(compressed));
  return payload;
}

}  // namespace vorn
