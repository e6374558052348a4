// What the application has said about the image as a whole, kept as the codestream's headers.

#pragma once

#include <vorn/encode.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vorn/headers/codestream_headers.h"

namespace vorn {

// A value type, so that a change can be tried on a copy and dropped if it is refused.
class ImageDescription {
 public:
  const CodestreamHeaders& headers() const { return headers_; }
  const ImageMetadata& metadata() const { return headers_.metadata; }
  size_t NumExtraChannels() const { return metadata().extra_channels.size(); }
  bool basic_info_set() const { return basic_info_set_; }
  bool color_set() const { return color_set_; }
  bool HasOneColorChannel() const { return color_channels_ == 1; }

  // Lossless and other settings that work on the samples as given are refused for such an image.
  bool IsXyb() const { return basic_info_set_ && metadata().xyb_encoded; }

  // 5, 10, or -1 if no level allows the image.
  int ComputeRequiredCodestreamLevel() const;

  // `level` is 5, 10, or -1 for whichever is needed.
  bool FitsLevel(int level) const;

  // Whether a frame that was accepted for `other` is just as good for this image.
  bool HasSameFrameLayout(const ImageDescription& other) const;

  // Whether the colour that is set, if any, agrees with the channels. The two setters below leave
  // that to their callers: a JPEG file sets its colour before the basic info that it fills in,
  // which keeps three colour channels even for grey.
  bool ColorAgreesWithChannels() const;

  // A refusal may leave these two half applied.
  VornEncoderError SetBasicInfo(const VornBasicInfo& info);
  VornEncoderError SetExtraChannelInfo(size_t index, const VornExtraChannelInfo& info);

  VornEncoderError SetExtraChannelName(size_t index, std::string_view name);
  VornEncoderError SetColorEncoding(const VornColorEncoding& description);
  VornEncoderError SetIccProfile(const VornMemoryManager* memory, ByteSpan icc,
                                 const VornCmsInterface& cms);
  VornEncoderError SetUpsamplingMode(int64_t factor, int64_t mode);

  // Both apply only while no colour is set. The first counts as setting it.
  void SetColorFromJpeg(const ColorEncoding& color);
  void AssumeColorOf(const VornPixelFormat& format);

  void SetOrientation(uint32_t orientation) { headers_.metadata.orientation = orientation; }

 private:
  VornEncoderError SetSizes(const VornBasicInfo& info);
  VornEncoderError SetChannels(const VornBasicInfo& info);
  VornEncoderError SetAnimation(const VornBasicInfo& info);
  void SetToneMapping(const VornBasicInfo& info);
  // Grey takes one colour channel, and other colours three. CMYK also takes a black extra channel,
  // which holds the key ink.
  bool AgreesWithChannels(const ColorEncoding& color) const;
  void AcceptColor(ColorEncoding color);

  CodestreamHeaders headers_;
  uint32_t color_channels_ = 3;
  bool basic_info_set_ = false;
  bool color_set_ = false;
  bool intensity_target_set_ = false;
};

}  // namespace vorn
