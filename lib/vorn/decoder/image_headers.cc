/*
 * Reads signature, basic information, transform data and ICC profile in that order, and then
 * serves the colour encodings built on them. next_ names the structure due next and moves on after
 * that one has succeeded, so a call that ran out of input can be repeated. headers_ holds what the
 * stream says, while output_metadata_ is a copy whose colour encoding follows the application's
 * request.
 */
#include "vorn/decoder/image_headers.h"

#include <algorithm>
#include <utility>

#include "vorn/base/integer_math.h"

namespace vorn {
namespace {

Status ReadSignature(BitReader& reader) {
  bool matches = true;
  for (const uint8_t byte : kCodestreamSignature) matches &= reader.ReadBits32(8) == byte;
  VORN_REQUIRE(matches);
  return Status::Ok();
}

}  // namespace

Status CheckSizeLimit(uint64_t xsize, uint64_t ysize) {
  constexpr uint64_t kRowAlignment = 32;
  // A width of 33 counts as 64. An image of 65536 by 65536 fails, since its 2^32 pixels are one
  // more than 32 bits can hold.
  return CheckedMul<uint32_t>(RoundUpTo(xsize, kRowAlignment), ysize).status();
}

Status ImageHeaders::ReadBasicInfo(CodestreamInput& input) {
  if (next_ == Structure::kSignature) {
    VORN_TRY(input.ReadStructure([](BitReader& reader) { return ReadSignature(reader); }));
    next_ = Structure::kBasicInfo;
  }
  if (next_ == Structure::kBasicInfo) {
    VORN_TRY(input.ReadStructure([&](BitReader& reader) { return ReadSizeAndMetadata(reader); }));
    VORN_TRY(CheckSizeLimit(headers_.XSize(), headers_.YSize()));
    output_metadata_ = headers_.metadata;
    next_ = Structure::kTransformData;
  }
  return Status::Ok();
}

Status ImageHeaders::ReadColorHeaders(CodestreamInput& input, float desired_intensity_target) {
  if (next_ == Structure::kTransformData) {
    VORN_TRY(input.ReadStructure([&](BitReader& reader) { return ReadTransformData(reader); }));
    next_ = Structure::kIccProfile;
  }
  if (next_ == Structure::kIccProfile) {
    VORN_TRY(
        input.ReadStructure([&](BitReader& reader) { return ReadIccProfileAndPadding(reader); }));
    VORN_TRY(output_color_.InitFromMetadata(headers_));
    // Zero or less means no wish, and the target is left alone.
    if (desired_intensity_target > 0) {
      output_color_.desired_intensity_target = desired_intensity_target;
    }
    // The copy made with the basic information predates the ICC profile, so its encoding is
    // brought up to date.
    output_metadata_.color_encoding = headers_.metadata.color_encoding;
    next_ = Structure::kNone;
  }
  return Status::Ok();
}

// Every attempt starts from fresh records, because one that ran out of input leaves nonsense
// behind.
Status ImageHeaders::ReadSizeAndMetadata(BitReader& reader) {
  headers_ = CodestreamHeaders();
  VORN_TRY(ReadFieldBundle(reader, headers_.size));
  return ReadFieldBundle(reader, headers_.metadata);
}

Status ImageHeaders::ReadTransformData(BitReader& reader) {
  headers_.transform_data = TransformDataHeader();
  // The reset has wiped this flag, and it has to be back in place before the bundle is read.
  headers_.transform_data.xyb_encoded = headers_.metadata.xyb_encoded;
  return ReadFieldBundle(reader, headers_.transform_data);
}

Status ImageHeaders::ReadIccProfileAndPadding(BitReader& reader) {
  ColorEncoding& encoding = headers_.metadata.color_encoding;
  if (encoding.want_icc) {
    // The reader survives an attempt that runs out of input and is dropped after success, whereas
    // the profile buffer is new each time.
    if (!icc_reader_) icc_reader_.emplace(memory_);
    PaddedBytes profile(memory_);
    VORN_TRY(icc_reader_->Begin(reader));
    VORN_TRY(icc_reader_->Continue(reader, &profile));
    icc_reader_.reset();
    VORN_REQUIRE(!profile.empty());
    encoding.SetRawIcc(IccBytes::Take(std::move(profile)));
  }
  // Applies with or without an embedded profile.
  return reader.JumpToByteBoundary();
}

const ColorEncoding& ImageHeaders::Profile(VornColorProfileKind kind) const {
  return kind == VORN_PROFILE_FOR_PIXELS ? output_color_.PixelEncoding()
                                         : headers_.metadata.color_encoding;
}

ValueOrStatus<ColorEncoding> ImageHeaders::MakeOutputColorEncoding(
    const VornColorEncoding& description) const {
  VORN_REQUIRE(description.color_space != VORN_COLOR_SPACE_UNKNOWN);
  ColorEncoding encoding;
  VORN_TRY(encoding.SetFromPublic(description));
  VORN_TRY(encoding.BuildIcc());
  VORN_REQUIRE(!encoding.icc.empty());
  return encoding;
}

ValueOrStatus<ColorEncoding> ImageHeaders::MakeOutputColorEncoding(ByteSpan icc_profile) const {
  // A profile can be interpreted only with a colour management system, so one must have been set.
  VORN_REQUIRE(output_color_.cms.has_value());
  VORN_TRY_ASSIGN(IccBytes bytes, IccBytes::Copy(memory_, icc_profile));
  ColorEncoding encoding;
  VORN_TRY(encoding.SetIccProfile(std::move(bytes), &*output_color_.cms));
  return encoding;
}

Status ImageHeaders::RequestOutputEncoding(const ColorEncoding& encoding) {
  // An encoding that wants its ICC profile is passed on without this comparison.
  if (!encoding.want_icc && encoding.IsSameEncoding(output_color_.output_encoding)) {
    return Status::Ok();
  }
  VORN_TRY(output_color_.SetRequestedEncoding(encoding));
  // Changed only after the request was accepted, so a refused one leaves the metadata as it was.
  output_metadata_.color_encoding = encoding;
  return Status::Ok();
}

}  // namespace vorn
