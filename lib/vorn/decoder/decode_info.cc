// The public functions that describe the image, its colours and its frames.

#include <vorn/decode.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "vorn/decoder/decoder_object.h"

namespace vorn {
namespace {

// Combines the parsed headers with the settings that change what the application sees. The struct
// starts out zeroed, so the fields for alpha, preview and animation stay zero when the image has
// none. The in_container field is left for the caller to fill in.
VornBasicInfo DescribeImage(const CodestreamHeaders& headers, const DecoderSettings& settings) {
  const ImageMetadata& metadata = headers.metadata;
  VornBasicInfo info{};
  // These are the sizes of the image as delivered. An image stored as 600x400 with a quarter turn
  // is reported as 400x600, unless the application keeps the stored orientation.
  info.xsize = headers.OrientedXSize(settings.keep_orientation);
  info.ysize = headers.OrientedYSize(settings.keep_orientation);
  // A stored intrinsic size is passed on unchanged. Without one, the intrinsic size equals the
  // oriented size set just above, so these lines must come after it.
  info.intrinsic_xsize =
      metadata.have_intrinsic_size ? metadata.intrinsic_size.XSize() : info.xsize;
  info.intrinsic_ysize =
      metadata.have_intrinsic_size ? metadata.intrinsic_size.YSize() : info.ysize;
  // 1 means that nothing is left to do. The pixels then come out upright, and an application that
  // applied the stored value as well would turn them twice.
  info.orientation = settings.keep_orientation ? metadata.orientation : 1;

  info.bits_per_sample = metadata.bit_depth.bits_per_sample;
  info.exp_bits = metadata.bit_depth.exponent_bits;
  // Samples stored as XYB have left the image's original colour space, so the two flags are
  // opposites.
  info.original_profile = !metadata.xyb_encoded;
  info.color_channels = metadata.color_encoding.IsGray() ? 1 : 3;
  info.intensity_target = settings.desired_intensity_target > 0 ? settings.desired_intensity_target
                                                                : metadata.IntensityTarget();
  info.min_nits = metadata.tone_mapping.min_nits;
  info.relative_to_max_display = metadata.tone_mapping.relative_to_max_display;
  info.linear_below = metadata.tone_mapping.linear_below;

  info.num_extra_channels = static_cast<uint32_t>(metadata.extra_channels.size());
  // Only the one channel that the search returns is summed up here. Others are reached by index
  // through VornDecoderGetExtraChannelInfo.
  if (const std::optional<size_t> index = metadata.FindExtraChannel(ExtraChannelType::kAlpha)) {
    const ExtraChannelInfo& alpha = metadata.extra_channels[*index];
    info.alpha_bits = alpha.bit_depth.bits_per_sample;
    info.alpha_exp_bits = alpha.bit_depth.exponent_bits;
    info.alpha_associated = alpha.alpha_associated;
  }

  info.have_preview = metadata.have_preview;
  if (metadata.have_preview) info.preview = {metadata.preview.XSize(), metadata.preview.YSize()};
  info.have_animation = metadata.have_animation;
  if (metadata.have_animation) {
    const AnimationHeader& animation = metadata.animation;
    info.animation = {animation.tps_numerator, animation.tps_denominator, animation.num_loops,
                      animation.have_timecodes};
  }
  return info;
}

VornExtraChannelInfo DescribeExtraChannel(const ExtraChannelInfo& channel) {
  VornExtraChannelInfo info{};
  // The cast relies on the internal and the public enum using the same numbers.
  info.type = static_cast<VornExtraChannelType>(channel.type);
  info.bits_per_sample = channel.bit_depth.bits_per_sample;
  info.exp_bits = channel.bit_depth.exponent_bits;
  info.dim_shift = channel.dim_shift;
  // The terminating null is not counted, so the buffer for the name needs one byte more than this.
  info.name_length = static_cast<uint32_t>(channel.name.size());
  info.alpha_associated = channel.alpha_associated;
  std::copy(channel.spot_color.begin(), channel.spot_color.end(), info.spot_color);
  info.cfa_channel = channel.cfa_channel;
  return info;
}

// Serves both the frame's colour and its extra channels. The values are placed by position, so
// their order must follow the fields of VornBlendInfo, and the mode is carried over by number.
VornBlendInfo DescribeBlending(const BlendingInfo& blending) {
  return {static_cast<VornBlendMode>(blending.mode), blending.source, blending.alpha_channel,
          blending.clamp};
}

// Moves a stored origin to where the layer's corner is in the upright image.
void OrientOrigin(const CodestreamHeaders& headers, VornFrameLayer* layer) {
  const uint32_t orientation = headers.metadata.orientation;
  // Measures the origin from the opposite edge. In a canvas of 100, a layer 30 wide at 10 moves to
  // 100 - 30 - 10 = 60, and one at -10 moves to 80. The sum is done in 64 bits because it mixes
  // unsigned sizes with an origin that may be negative.
  const auto mirror = [](int32_t origin, uint32_t size, uint32_t canvas) {
    return static_cast<int32_t>(int64_t{canvas} - size - origin);
  };
  // The swap has to come first: the mirroring below works along the upright axes and expects the
  // layer's sizes to be upright already.
  if (headers.metadata.IsTransposed()) std::swap(layer->crop_x0, layer->crop_y0);
  // This bit is set in orientations 2, 3, 6 and 7, the ones that run from right to left once any
  // transposition is done.
  if ((orientation & 2) != 0) {
    layer->crop_x0 = mirror(layer->crop_x0, layer->xsize, headers.OrientedXSize(false));
  }
  // With one taken off, the same bit picks 3, 4, 7 and 8. So 3 and 7 mirror both axes, while 1 and
  // 5 mirror neither.
  if (((orientation - 1) & 2) != 0) {
    layer->crop_y0 = mirror(layer->crop_y0, layer->ysize, headers.OrientedYSize(false));
  }
}

// The size is passed in from the frame loop's GetOutputSize, which ImageBufferSize uses too, so
// the reported layer matches the buffer that the application is asked for.
VornFrameHeader DescribeFrame(const FrameHeader& frame, OutputSize size,
                              const DecoderSettings& settings) {
  VornFrameHeader header{};
  header.duration = frame.animation.duration;
  header.timecode = frame.animation.timecode;
  header.name_length = static_cast<uint32_t>(frame.name.size());
  header.is_last = frame.is_last;
  VornFrameLayer& layer = header.layer;
  layer.xsize = static_cast<uint32_t>(size.xsize);
  layer.ysize = static_cast<uint32_t>(size.ysize);
  // Coalesced frames arrive already blended onto the canvas, so the fields that tell how to
  // compose a layer stay zero.
  if (settings.coalescing) return header;

  layer.blend_info = DescribeBlending(frame.blending);
  layer.save_as_reference = frame.save_as_reference;
  // Otherwise have_crop stays false and the origin stays at 0, 0.
  if (frame.custom_size_or_origin) {
    layer.have_crop = VORN_TRUE;
    layer.crop_x0 = frame.x0;
    layer.crop_y0 = frame.y0;
    if (!settings.keep_orientation) OrientOrigin(*frame.headers, &layer);
  }
  return header;
}

VornDecoderStatus CopyName(const std::string& name, char* buffer, size_t size) {
  // The terminating null must fit as well: a name of 3 characters needs a size of at least 4, and
  // an empty name needs 1. When the buffer is too small, nothing is written.
  if (size <= name.size()) return VORN_DEC_ERROR;
  std::copy_n(name.c_str(), name.size() + 1, buffer);
  return VORN_DEC_SUCCESS;
}

// Separates a call that came too early, which may be repeated after more input, from an index that
// is out of range, which is an error. The result points into the image's metadata and must not be
// kept across a rewind, which replaces the object that holds it.
ValueOrStatus<const ExtraChannelInfo*> FindExtraChannel(const ImageHeaders& image, size_t index) {
  if (!image.has_basic_info()) return Status::NeedsInput();
  VORN_REQUIRE(index < image.metadata().extra_channels.size());
  return &image.metadata().extra_channels[index];
}

ValueOrStatus<ByteSpan> FindIccProfile(const ImageHeaders& image, VornColorProfileKind kind) {
  if (!image.has_color()) return Status::NeedsInput();
  const ColorEncoding& encoding = image.Profile(kind);
  const ColorSpace space = image.metadata().color_encoding.color_space;
  // An encoding that exists only as an ICC profile is given out for RGB and gray images alone. The
  // colour space tested is that of the image's metadata, whichever kind of profile was asked for.
  VORN_REQUIRE(!encoding.want_icc || space == ColorSpace::kRgb || space == ColorSpace::kGray);
  return encoding.icc.span();
}

}  // namespace
}  // namespace vorn

using vorn::ToPublic;

// A null info only asks whether the basic info is known yet.
VornDecoderStatus VornDecoderGetBasicInfo(const VornDecoder* dec, VornBasicInfo* info) {
  if (!dec->image().has_basic_info()) return VORN_DEC_NEEDS_INPUT;
  if (info != nullptr) {
    *info = vorn::DescribeImage(dec->image().headers(), dec->settings);
    // This comes from the file's signature and not from the image headers. It must follow the
    // assignment above, which overwrites the whole struct.
    info->in_container = dec->file->is_container();
  }
  return VORN_DEC_SUCCESS;
}

VornDecoderStatus VornDecoderGetExtraChannelInfo(const VornDecoder* dec, size_t index,
                                                 VornExtraChannelInfo* info) {
  const auto channel = vorn::FindExtraChannel(dec->image(), index);
  // On failure the caller's struct is left as it was.
  if (channel.ok()) *info = vorn::DescribeExtraChannel(*channel.value());
  return ToPublic(channel.status());
}

VornDecoderStatus VornDecoderGetExtraChannelName(const VornDecoder* dec, size_t index, char* name,
                                                 size_t size) {
  const auto channel = vorn::FindExtraChannel(dec->image(), index);
  if (!channel.ok()) return ToPublic(channel.status());
  return vorn::CopyName(channel.value()->name, name, size);
}

VornDecoderStatus VornDecoderGetColorAsEncodedProfile(const VornDecoder* dec,
                                                      VornColorProfileKind kind,
                                                      VornColorEncoding* encoding) {
  if (!dec->image().has_color()) return VORN_DEC_NEEDS_INPUT;
  const vorn::ColorEncoding& profile = dec->image().Profile(kind);
  // Such a profile cannot be given as a VornColorEncoding. The application has to ask for the ICC
  // profile instead.
  if (profile.want_icc) return VORN_DEC_ERROR;
  if (encoding != nullptr) *encoding = profile.ToPublic();
  return VORN_DEC_SUCCESS;
}

VornDecoderStatus VornDecoderGetICCProfileSize(const VornDecoder* dec, VornColorProfileKind kind,
                                               size_t* size) {
  const auto profile = vorn::FindIccProfile(dec->image(), kind);
  if (profile.ok() && size != nullptr) *size = profile.value().size();
  return ToPublic(profile.status());
}

VornDecoderStatus VornDecoderGetColorAsICCProfile(const VornDecoder* dec, VornColorProfileKind kind,
                                                  uint8_t* icc_profile, size_t size) {
  const auto profile = vorn::FindIccProfile(dec->image(), kind);
  if (!profile.ok()) return ToPublic(profile.status());
  // A larger buffer is accepted, and the bytes after the profile are left alone. The size to
  // allocate comes from VornDecoderGetICCProfileSize with the same kind.
  if (size < profile.value().size()) return VORN_DEC_ERROR;
  std::copy(profile.value().begin(), profile.value().end(), icc_profile);
  return VORN_DEC_SUCCESS;
}

VornDecoderStatus VornDecoderSetCms(VornDecoder* dec, VornCmsInterface cms) {
  dec->file->codestream().SetCms(cms);
  return VORN_DEC_SUCCESS;
}

VornDecoderStatus VornDecoderSetOutputColorProfile(VornDecoder* dec,
                                                   const VornColorEncoding* encoding,
                                                   const uint8_t* icc_profile, size_t icc_size) {
  return ToPublic(dec->file->codestream().SetOutputColorProfile(encoding, {icc_profile, icc_size}));
}

VornDecoderStatus VornDecoderSetPreferredColorProfile(VornDecoder* dec,
                                                      const VornColorEncoding* encoding) {
  // The empty span stands for no ICC profile, so the encoding alone describes the wanted colours.
  return ToPublic(dec->file->codestream().SetOutputColorProfile(encoding, {}));
}

VornDecoderStatus VornDecoderGetFrameHeader(const VornDecoder* dec, VornFrameHeader* header) {
  const vorn::FrameHeader* const frame = dec->frames().current_header();
  // Having no current frame is an error here, not a request for more input.
  if (frame == nullptr) return VORN_DEC_ERROR;
  *header = vorn::DescribeFrame(*frame, dec->frames().GetOutputSize(), dec->settings);
  return VORN_DEC_SUCCESS;
}

VornDecoderStatus VornDecoderGetFrameName(const VornDecoder* dec, char* name, size_t size) {
  const vorn::FrameHeader* const frame = dec->frames().current_header();
  return frame != nullptr ? vorn::CopyName(frame->name, name, size) : VORN_DEC_ERROR;
}

VornDecoderStatus VornDecoderGetExtraChannelBlendInfo(const VornDecoder* dec, size_t index,
                                                      VornBlendInfo* blend_info) {
  const vorn::FrameHeader* const frame = dec->frames().current_header();
  // The limit is the frame's own list of blend settings, not the image's list of extra channels.
  // Coalescing makes no difference here, whereas DescribeFrame leaves the blend fields out for it.
  if (frame == nullptr || index >= frame->extra_channel_blending.size()) return VORN_DEC_ERROR;
  *blend_info = vorn::DescribeBlending(frame->extra_channel_blending[index]);
  return VORN_DEC_SUCCESS;
}

size_t VornDecoderGetIntendedDownsamplingRatio(const VornDecoder* dec) {
  return dec->frames().downsampling_ratio();
}
