/*
 * Parses a JPEG file and derives what the image's headers need from it: colour encoding, colour
 * transform, chroma subsampling, and the Exif and XMP payloads. ParseJpeg fills the reconstruction
 * data first, since the other steps read it, and then refuses files whose components a frame
 * cannot describe. That check goes through the same two conversions that are offered to callers.
 */
#include "vorn/encoder/jpeg/jpeg_input.h"

#include <vorn/cms.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "vorn/encoder/jpeg/app_payloads.h"
#include "vorn/encoder/jpeg/jpeg_parser.h"

namespace vorn {
namespace {

// The last byte of an Adobe segment is 0 when the components are not YCbCr.
constexpr JpegAppSignature kAdobeSignature{jpeg_marker::kApp14, "Adobe", 14};

bool IsGray(const JpegReconstructionData& jpeg) { return jpeg.components.size() == 1; }

// The chunks must be all there, once each and in order.
bool HasWholeIccProfile(const JpegReconstructionData& jpeg) {
  // Stricter than MarkIccChunks, which skips strays: here one ICC segment out of place rejects the
  // set. For 1/2, 1/2, 2/2 the second segment has number 1 where 2 is due, so the result is false.
  // A file without ICC segments ends with number 0 and is false too.
  size_t number = 0;
  size_t count = 0;
  for (const JpegAppMarker& app : jpeg.app_markers) {
    const ByteSpan segment = jpeg.Bytes(app.segment);
    if (!HasSignature(segment, kJpegIccSignature)) continue;
    if (segment.size() < kJpegIccSignature.payload_offset) return false;
    if (++number == 1) count = segment[kJpegIccCountOffset];
    if (segment[kJpegIccNumberOffset] != number || segment[kJpegIccCountOffset] != count) {
      return false;
    }
  }
  return number > 0 && number == count;
}

Status SetColorEncodingFromJpeg(const JpegReconstructionData& jpeg, ColorEncoding* encoding) {
  *encoding = SrgbColorEncoding(IsGray(jpeg));
  // An incomplete profile is ignored and the sRGB or grey default stays. A complete one that
  // SetIccProfile refuses makes the whole parse fail instead.
  if (!HasWholeIccProfile(jpeg)) return Status::Ok();
  ManagedVector<uint8_t> profile(jpeg.memory);
  for (const JpegAppMarker& app : jpeg.app_markers) {
    // Segments of other kinds contribute an empty span. The payloads can be joined in file order
    // because HasWholeIccProfile has checked the numbering.
    VORN_TRY(profile.Append(
        AppPayload(jpeg.Bytes(app.segment), kJpegIccSignature).value_or(ByteSpan())));
  }
  return encoding->SetIccProfile(IccBytes::Take(std::move(profile)), VornGetDefaultCms());
}

ByteSpan FirstPayload(const JpegReconstructionData& jpeg, const JpegAppSignature& signature) {
  for (const JpegAppMarker& app : jpeg.app_markers) {
    const std::optional<ByteSpan> payload = AppPayload(jpeg.Bytes(app.segment), signature);
    if (payload && !payload->empty()) return *payload;
  }
  return {};
}

// For three components. JFIF means YCbCr; without it an Adobe segment tells, or else the ids.
bool IsRgb(const JpegReconstructionData& jpeg) {
  const ManagedVector<uint8_t>& markers = jpeg.marker_sequence;
  // The marker alone decides; the segment's content is not looked at.
  if (std::find(markers.begin(), markers.end(), jpeg_marker::kApp0) != markers.end()) return false;
  for (const JpegAppMarker& app : jpeg.app_markers) {
    const std::optional<ByteSpan> flag = AppPayload(jpeg.Bytes(app.segment), kAdobeSignature);
    // Exactly one byte must follow the offset, or the segment is passed over. The first that fits
    // settles the matter, so a flag other than 0 means YCbCr even if the ids are R, G and B.
    if (flag && flag->size() == 1) return flag->front() == 0;
  }
  return jpeg.components[0].component_id == 'R' && jpeg.components[1].component_id == 'G' &&
         jpeg.components[2].component_id == 'B';
}

// A frame header has sampling factors only for YCbCr.
Status CheckFrameCanHold(const JpegReconstructionData& jpeg) {
  ChromaSubsampling subsampling;
  VORN_TRY(SetChromaSubsamplingFromJpeg(jpeg, &subsampling));
  VORN_TRY_ASSIGN(const ColorTransform transform, ColorTransformFromJpeg(jpeg));
  // Grey files count as YCbCr and pass. An RGB file must have no shift in either direction.
  VORN_REQUIRE(transform == ColorTransform::kYCbCr ||
               (subsampling.MaxHShift() == 0 && subsampling.MaxVShift() == 0));
  return Status::Ok();
}

}  // namespace

ValueOrStatus<JpegInput> ParseJpeg(const VornMemoryManager* memory, ByteSpan file) {
  JpegInput input;
  input.data = std::make_unique<JpegReconstructionData>(memory);
  VORN_TRY(ReadJpegFile(file, *input.data));
  VORN_TRY(CheckFrameCanHold(*input.data));
  VORN_TRY(SetColorEncodingFromJpeg(*input.data, &input.color_encoding));
  // Both payloads are spans, not copies, so the bytes behind them must outlive their use.
  input.exif = FirstPayload(*input.data, kJpegExifSignature);
  input.xmp = FirstPayload(*input.data, kJpegXmpSignature);
  return input;
}

Status SetChromaSubsamplingFromJpeg(const JpegReconstructionData& jpeg,
                                    ChromaSubsampling* subsampling) {
  VORN_REQUIRE(IsGray(jpeg) || jpeg.components.size() == 3);
  std::array<uint32_t, 3> horizontal;
  std::array<uint32_t, 3> vertical;
  for (size_t i = 0; i < 3; ++i) {
    // A grey file's single component stands in for all three, which gives them equal factors.
    const JpegComponent& component = jpeg.components[IsGray(jpeg) ? 0 : i];
    horizontal[i] = component.h_sampling;
    vertical[i] = component.v_sampling;
  }
  return subsampling->SetFromFactors(horizontal, vertical);
}

ValueOrStatus<ColorTransform> ColorTransformFromJpeg(const JpegReconstructionData& jpeg) {
  // Must come before IsRgb, which reads three components.
  if (IsGray(jpeg)) return ColorTransform::kYCbCr;
  VORN_REQUIRE(jpeg.components.size() == 3);
  return IsRgb(jpeg) ? ColorTransform::kNone : ColorTransform::kYCbCr;
}

}  // namespace vorn
