/*
 * Builds the codestream headers from what the application declares about the image, and works out
 * which codestream level they need. Basic info comes first: it fixes the sizes and channels that
 * an explicit colour encoding or ICC profile is then checked against, and such a colour can be set
 * only once. Three flags record what has been set, so that a guessed colour gives way to a real
 * one and a default intensity target does not replace a given one. Level checks read the finished
 * headers and change nothing.
 */
#include "vorn/encoder/image_description.h"

#include <algorithm>

#include "vorn/encoder/encoder_error.h"
#include "vorn/encoder/log_message.h"

namespace vorn {
namespace {

// All limits are inclusive.
struct LevelLimits {
  uint64_t side;
  uint64_t pixels;
  uint64_t icc_bytes;
  size_t extra_channels;
};
// The pixel limit binds long before the side limit does for a square image: 2^18 on each side
// would be 2^36 pixels, but only 2^28 are allowed.
constexpr LevelLimits kLevel5 = {1 << 18, 1 << 28, 1 << 22, 4};
// The pixel limit needs a 64-bit one, because shifting an int by 40 is undefined.
constexpr LevelLimits kLevel10 = {1 << 30, uint64_t{1} << 40, 1 << 28, 256};

// Deeper samples may not fit 16-bit buffers once they are transformed.
constexpr uint32_t kMaxBitsFor16BitBuffers = 12;

// The sides are compared before they are multiplied. At most 2^30 each, they give at most 2^60,
// which fits 64 bits. The size of a profile counts only if the codestream is to carry it.
bool IsWithin(const LevelLimits& limits, const CodestreamHeaders& headers) {
  const uint64_t xsize = headers.XSize();
  const uint64_t ysize = headers.YSize();
  const ColorEncoding& color = headers.metadata.color_encoding;
  return std::max(xsize, ysize) <= limits.side && xsize * ysize <= limits.pixels &&
         (!color.want_icc || color.icc.size() <= limits.icc_bytes) &&
         headers.metadata.extra_channels.size() <= limits.extra_channels;
}

// Integer samples take 1 to 24 bits. Float samples need 3 to 24 bits besides the exponent, which
// leaves 2 to 23 for the mantissa after the sign: with 5 exponent bits, 8 to 29 bits pass, so the
// usual 16-bit half float is fine. The exponent is bounded first, which keeps the sums from
// wrapping around.
bool CheckSampleBitDepth(uint32_t bits, uint32_t exp_bits) {
  if (exp_bits == 0) {
    if (bits >= 1 && bits <= 24) return true;
    LogMessage("%s:%d: Invalid value for bits_per_sample\n", kLogSource, 605);
    return false;
  }
  if (exp_bits <= 8 && bits >= exp_bits + 3 && bits <= exp_bits + 24) return true;
  LogMessage("%s:%d: Invalid float description: bits per sample = %u, exp bits = %u\n", kLogSource,
             612, bits, exp_bits);
  return false;
}

// The check comes before the first write, so a refusal leaves the depth as it was.
VornEncoderError SetBitDepth(uint32_t bits, uint32_t exp_bits, BitDepth* depth) {
  VORN_ENC_REQUIRE(MISUSE, CheckSampleBitDepth(bits, exp_bits));
  depth->bits_per_sample = bits;
  depth->exponent_bits = exp_bits;
  depth->floating_point = exp_bits != 0;
  return VORN_ENC_ERR_NONE;
}

// Names, spot colours and the other channel details are left out, as they do not count towards the
// layout that HasSameFrameLayout compares.
bool IsSameLayout(const ExtraChannelInfo& a, const ExtraChannelInfo& b) {
  return a.type == b.type && a.bit_depth == b.bit_depth && a.dim_shift == b.dim_shift;
}

// One weight that is not zero, and what it is for nearest neighbour and for pixel dots.
struct BlockyWeight {
  int64_t factor;
  size_t index;
  float by_mode[2];
};
// Each row applies to one factor, and its index counts within that factor's weights. Weight 24 for
// factor 4, for instance, is 1 in mode 0 and 0.5 in mode 1.
constexpr BlockyWeight kBlockyWeights[] = {
    {2, 9, {1, 1}},   {4, 19, {1, 0}},  {4, 24, {1, 0.5f}}, {4, 49, {1, 1}},  {8, 39, {1, 0}},
    {8, 44, {1, 0}},  {8, 49, {1, 0}},  {8, 54, {1, 0.5f}}, {8, 119, {1, 0}}, {8, 124, {1, 0.5f}},
    {8, 129, {1, 1}}, {8, 174, {1, 1}}, {8, 179, {1, 1}},   {8, 204, {1, 1}},
};

// The span refers into the given header, so writing through it changes that header. Any factor
// other than 2 and 4 is taken as 8, which means that callers must check it beforehand.
Span<float> UpsamplingWeights(TransformDataHeader& data, int64_t factor) {
  if (factor == 2) return data.upsampling2_weights;
  if (factor == 4) return data.upsampling4_weights;
  return data.upsampling8_weights;
}

}  // namespace

// Level 5 needs its limits kept, 16-bit buffers that suffice and no black channel. An image of
// 4000 by 3000 with 8-bit samples and one alpha channel gets 5; with five extra channels it gets
// 10.
int ImageDescription::ComputeRequiredCodestreamLevel() const {
  if (!IsWithin(kLevel10, headers_)) return -1;
  const bool is_simple = metadata().modular_16_bit_buffers_suffice &&
                         !metadata().FindExtraChannel(ExtraChannelType::kBlack);
  return is_simple && IsWithin(kLevel5, headers_) ? 5 : 10;
}

// A level of -1 accepts whatever is required, but an image beyond level 10 fails for every level.
bool ImageDescription::FitsLevel(int level) const {
  const int required = ComputeRequiredCodestreamLevel();
  return required != -1 && (level == -1 || level >= required);
}

// The colour encoding is not compared, so two images that differ only in colour have the same
// layout.
bool ImageDescription::HasSameFrameLayout(const ImageDescription& other) const {
  const ImageMetadata& a = metadata();
  const ImageMetadata& b = other.metadata();
  return headers_.XSize() == other.headers_.XSize() && headers_.YSize() == other.headers_.YSize() &&
         color_channels_ == other.color_channels_ && a.bit_depth == b.bit_depth &&
         a.xyb_encoded == b.xyb_encoded && a.have_animation == b.have_animation &&
         std::equal(a.extra_channels.begin(), a.extra_channels.end(), b.extra_channels.begin(),
                    b.extra_channels.end(), IsSameLayout);
}

VornEncoderError ImageDescription::SetBasicInfo(const VornBasicInfo& info) {
  VORN_ENC_REQUIRE(MISUSE, info.orientation >= 1 && info.orientation <= 8);
  VORN_ENC_TRY(SetSizes(info));
  VORN_ENC_TRY(SetChannels(info));
  VORN_ENC_TRY(SetAnimation(info));
  SetToneMapping(info);
  SetOrientation(info.orientation);
  // Set only after every step has succeeded, because the colour setters rely on the channels being
  // known.
  basic_info_set_ = true;
  return VORN_ENC_ERR_NONE;
}

VornEncoderError ImageDescription::SetSizes(const VornBasicInfo& info) {
  VORN_ENC_REQUIRE(MISUSE, headers_.size.Set(info.xsize, info.ysize).ok());
  const uint32_t xsize = info.intrinsic_xsize;
  const uint32_t ysize = info.intrinsic_ysize;
  ImageMetadata& metadata = headers_.metadata;
  // An intrinsic size of 0 by 0, or one equal to the real size, says nothing new and is not
  // stored.
  metadata.have_intrinsic_size =
      (xsize != 0 || ysize != 0) && (xsize != info.xsize || ysize != info.ysize);
  if (!metadata.have_intrinsic_size) return VORN_ENC_ERR_NONE;
  VORN_ENC_REQUIRE(MISUSE, std::max(xsize, ysize) <= kLevel10.side);
  return ErrorUnless(metadata.intrinsic_size.Set(xsize, ysize).ok(), VORN_ENC_ERR_MISUSE);
}

VornEncoderError ImageDescription::SetChannels(const VornBasicInfo& info) {
  VORN_ENC_REQUIRE(MISUSE, info.color_channels == 1 || info.color_channels == 3);
  VORN_ENC_REQUIRE(MISUSE, info.num_extra_channels <= kLevel10.extra_channels);
  ImageMetadata& metadata = headers_.metadata;
  VORN_ENC_TRY(SetBitDepth(info.bits_per_sample, info.exp_bits, &metadata.bit_depth));
  color_channels_ = info.color_channels;
  metadata.xyb_encoded = !info.original_profile;
  // A box can bring the headers out before any frame has suggested a colour.
  if (!color_set_ && metadata.color_encoding.IsGray() != HasOneColorChannel()) {
    // A placeholder is replaced only if it is grey where the channels are not, or the reverse. A
    // colour that was set is left alone, and ColorAgreesWithChannels is there to check it.
    metadata.color_encoding = SrgbColorEncoding(HasOneColorChannel());
  }

  // Channels that remain after a repeated call keep their earlier descriptions, while added ones
  // start with defaults.
  metadata.extra_channels.resize(info.num_extra_channels);
  // The alpha fields describe channel 0 and overwrite what it held, including its name. Without
  // extra channels there is nothing to describe.
  if (info.num_extra_channels != 0 && info.alpha_bits != 0) {
    VornExtraChannelInfo alpha{};
    alpha.type = VORN_CHANNEL_ALPHA;
    alpha.bits_per_sample = info.alpha_bits;
    alpha.exp_bits = info.alpha_exp_bits;
    VORN_ENC_TRY(SetExtraChannelInfo(0, alpha));
  }

  // The depth of the colour samples counts only if they are coded in their original profile. A
  // 16-bit XYB image with 8-bit alpha therefore still suits 16-bit buffers, while the same image
  // in its original profile does not.
  uint32_t deepest = std::max(info.original_profile ? info.bits_per_sample : 0, info.alpha_bits);
  for (const ExtraChannelInfo& channel : metadata.extra_channels) {
    deepest = std::max(deepest, channel.bit_depth.bits_per_sample);
  }
  metadata.modular_16_bit_buffers_suffice = deepest <= kMaxBitsFor16BitBuffers;
  return VORN_ENC_ERR_NONE;
}

VornEncoderError ImageDescription::SetAnimation(const VornBasicInfo& info) {
  headers_.metadata.have_animation = info.have_animation != 0;
  if (!info.have_animation) return VORN_ENC_ERR_NONE;
  const VornAnimationInfo& given = info.animation;
  // Neither half of the tick rate may be zero, since it is a fraction.
  VORN_ENC_REQUIRE(MISUSE, given.tps_numerator != 0 && given.tps_denominator != 0);
  AnimationHeader& animation = headers_.metadata.animation;
  animation.tps_numerator = given.tps_numerator;
  animation.tps_denominator = given.tps_denominator;
  animation.num_loops = given.num_loops;
  animation.have_timecodes = given.have_timecodes != 0;
  return VORN_ENC_ERR_NONE;
}

// A target of 0 means that none was given. The default is then applied at once if a colour is set,
// and otherwise left to AcceptColor.
void ImageDescription::SetToneMapping(const VornBasicInfo& info) {
  ToneMappingHeader& tone_mapping = headers_.metadata.tone_mapping;
  if (info.intensity_target != 0) {
    tone_mapping.intensity_target = info.intensity_target;
    intensity_target_set_ = true;
  } else if (color_set_) {
    headers_.metadata.SetDefaultIntensityTarget();
    intensity_target_set_ = true;
  }
  tone_mapping.min_nits = info.min_nits;
  tone_mapping.relative_to_max_display = info.relative_to_max_display != 0;
  tone_mapping.linear_below = info.linear_below;
}

VornEncoderError ImageDescription::SetExtraChannelInfo(size_t index,
                                                       const VornExtraChannelInfo& info) {
  VORN_ENC_REQUIRE(MISUSE, index < NumExtraChannels());
  ExtraChannelInfo& channel = headers_.metadata.extra_channels[index];
  VORN_ENC_TRY(SetBitDepth(info.bits_per_sample, info.exp_bits, &channel.bit_depth));
  channel.type = static_cast<ExtraChannelType>(info.type);
  channel.dim_shift = info.dim_shift;
  // The name has to be set after the other details, since describing the channel again removes it.
  channel.name.clear();
  channel.alpha_associated = info.alpha_associated != 0;
  std::copy_n(info.spot_color, channel.spot_color.size(), channel.spot_color.begin());
  channel.cfa_channel = info.cfa_channel;
  // This can only withdraw the flag. Making a channel shallower again does not restore it;
  // SetChannels computes it afresh.
  if (info.bits_per_sample > kMaxBitsFor16BitBuffers) {
    headers_.metadata.modular_16_bit_buffers_suffice = false;
  }
  return VORN_ENC_ERR_NONE;
}

VornEncoderError ImageDescription::SetExtraChannelName(size_t index, std::string_view name) {
  VORN_ENC_REQUIRE(MISUSE, index < NumExtraChannels());
  headers_.metadata.extra_channels[index].name = name;
  return VORN_ENC_ERR_NONE;
}

VornEncoderError ImageDescription::SetColorEncoding(const VornColorEncoding& description) {
  VORN_ENC_REQUIRE(MISUSE, basic_info_set_ && !color_set_);
  ColorEncoding color;
  VORN_ENC_REQUIRE(INTERNAL, color.SetFromPublic(description).ok());
  // The codestream holds the description, so it can do without a profile.
  static_cast<void>(color.BuildIcc());
  // Nothing has been stored up to here, so a refused colour leaves the image unchanged and another
  // can be tried.
  VORN_ENC_REQUIRE(MISUSE, AgreesWithChannels(color));
  AcceptColor(std::move(color));
  return VORN_ENC_ERR_NONE;
}

// Basic info has to be there already, because both the channel check and the choice to drop the
// profile depend on it.
VornEncoderError ImageDescription::SetIccProfile(const VornMemoryManager* memory, ByteSpan icc,
                                                 const VornCmsInterface& cms) {
  VORN_ENC_REQUIRE(MISUSE, basic_info_set_ && !color_set_);
  VORN_ENC_REQUIRE(INVALID_INPUT, !icc.empty());
  ValueOrStatus<IccBytes> copy = IccBytes::Copy(memory, icc);
  VORN_ENC_REQUIRE(INTERNAL, copy.ok());
  ColorEncoding color;
  VORN_ENC_REQUIRE(INVALID_INPUT, color.SetIccProfile(std::move(copy).value(), &cms).ok());
  VORN_ENC_REQUIRE(INVALID_INPUT, AgreesWithChannels(color));
  // Only XYB images may give up the profile. For samples kept in their original colour space it
  // stays as it was given.
  if (IsXyb()) color.DropIccWhenDescribable(cms);
  AcceptColor(std::move(color));
  return VORN_ENC_ERR_NONE;
}

// CMYK passes with three colour channels and a black extra channel, so that channel must be
// described before the profile is set.
bool ImageDescription::AgreesWithChannels(const ColorEncoding& color) const {
  const bool has_black = metadata().FindExtraChannel(ExtraChannelType::kBlack).has_value();
  return color.IsGray() == HasOneColorChannel() && (!color.cmyk || has_black);
}

bool ImageDescription::ColorAgreesWithChannels() const {
  return !color_set_ || AgreesWithChannels(metadata().color_encoding);
}

void ImageDescription::AcceptColor(ColorEncoding color) {
  headers_.metadata.color_encoding = std::move(color);
  color_set_ = true;
  // The encoding is stored first, as the default is set on the metadata that holds it. The flag
  // stays false, so a later basic info can still give a target.
  if (!intensity_target_set_) headers_.metadata.SetDefaultIntensityTarget();
}

void ImageDescription::SetColorFromJpeg(const ColorEncoding& color) {
  if (!color_set_) AcceptColor(color);
}

// This leaves color_set_ false, so a real colour can still follow. One or two channels mean grey,
// the second being alpha; float samples are taken as linear and integer ones as sRGB.
void ImageDescription::AssumeColorOf(const VornPixelFormat& format) {
  if (color_set_) return;
  const bool is_gray = format.num_channels < 3;
  const bool is_float =
      format.data_type == VORN_SAMPLE_FLOAT32 || format.data_type == VORN_SAMPLE_FLOAT16;
  headers_.metadata.color_encoding =
      is_float ? LinearSrgbColorEncoding(is_gray) : SrgbColorEncoding(is_gray);
}

// Factor 1 needs no weights, so any mode is accepted for it and ignored. Otherwise -1 restores the
// defaults, 0 is nearest neighbour and 1 is pixel dots; larger modes are unsupported rather than
// misuse.
VornEncoderError ImageDescription::SetUpsamplingMode(int64_t factor, int64_t mode) {
  if (factor == 1) return VORN_ENC_ERR_NONE;
  VORN_ENC_REQUIRE(MISUSE, (factor == 2 || factor == 4 || factor == 8) && mode >= -1);
  VORN_ENC_REQUIRE(UNSUPPORTED, mode <= 1);

  TransformDataHeader& data = headers_.transform_data;
  const Span<float> weights = UpsamplingWeights(data, factor);
  // Factors 2, 4 and 8 give bits 1, 2 and 4, so each set of weights is marked independently.
  const auto mask_bit = static_cast<uint32_t>(factor / 2);
  if (mode == -1) {
    // A fresh header supplies the default weights, which an earlier custom mode may have
    // overwritten.
    TransformDataHeader defaults;
    std::copy_n(UpsamplingWeights(defaults, factor).begin(), weights.size(), weights.begin());
    data.custom_weights_mask &= ~mask_bit;
    return VORN_ENC_ERR_NONE;
  }
  // The table lists only weights that can be nonzero, so those of an earlier mode must be cleared
  // first.
  std::fill(weights.begin(), weights.end(), 0.0f);
  for (const BlockyWeight& weight : kBlockyWeights) {
    if (weight.factor == factor) weights[weight.index] = weight.by_mode[mode];
  }
  data.custom_weights_mask |= mask_bit;
  return VORN_ENC_ERR_NONE;
}

}  // namespace vorn
