// Reads the headers at the start of a codestream, and knows the colours of the image and the
// output.

#pragma once

#include <vorn/decode.h>

#include <cstdint>
#include <optional>

#include "vorn/decoder/codestream_input.h"
#include "vorn/entropy/decode/icc_stream_reader.h"
#include "vorn/headers/codestream_headers.h"
#include "vorn/render/output_color_info.h"

namespace vorn {

// For the image and for each frame: the pixels, in rows padded to 32, must be countable in 32 bits.
Status CheckSizeLimit(uint64_t xsize, uint64_t ysize);

class ImageHeaders {
 public:
  ImageHeaders(const VornMemoryManager* memory, OutputColorInfo& output_color)
      : memory_(memory), output_color_(output_color) {}

  // Each continues where it needed input, and does nothing once it has succeeded.
  Status ReadBasicInfo(CodestreamInput& input);
  Status ReadColorHeaders(CodestreamInput& input, float desired_intensity_target);

  bool has_basic_info() const { return next_ > Structure::kBasicInfo; }
  bool has_color() const { return next_ == Structure::kNone; }

  const CodestreamHeaders& headers() const { return headers_; }
  const ImageMetadata& metadata() const { return headers_.metadata; }
  // The same, but with the colour encoding that the application asked for.
  const ImageMetadata& output_metadata() const { return output_metadata_; }
  bool IsOutputGray() const { return output_metadata_.color_encoding.IsGray(); }

  // The rest needs has_color().
  const ColorEncoding& Profile(VornColorProfileKind kind) const;

  ValueOrStatus<ColorEncoding> MakeOutputColorEncoding(const VornColorEncoding& description) const;
  ValueOrStatus<ColorEncoding> MakeOutputColorEncoding(ByteSpan icc_profile) const;
  Status RequestOutputEncoding(const ColorEncoding& encoding);

 private:
  enum class Structure { kSignature, kBasicInfo, kTransformData, kIccProfile, kNone };

  Status ReadSizeAndMetadata(BitReader& reader);
  Status ReadTransformData(BitReader& reader);
  Status ReadIccProfileAndPadding(BitReader& reader);

  const VornMemoryManager* memory_;
  OutputColorInfo& output_color_;
  Structure next_ = Structure::kSignature;
  CodestreamHeaders headers_;
  ImageMetadata output_metadata_;
  std::optional<IccStreamReader> icc_reader_;
};

}  // namespace vorn
