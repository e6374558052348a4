/*
 * Draws the records and option values that describe an image, its channels and its frames, with a
 * share of odd or extreme ones among them. Where an encoder init function fills a record first,
 * the draws overwrite only part of it, so the remaining fields keep their initial values. The
 * image's record has to be drawn before those of its frames, since crop sizes and blend channels
 * are taken from it. The draws come from one Choices in sequence, so their order is part of what
 * an input means.
 */
#include "encode_choices.h"

#include <algorithm>
#include <utility>

#include "vorn/base/integer_math.h"

namespace vorn::fuzz {
namespace {

// Mostly tiny. Thin shapes cross the borders of groups, LF groups and regions with few pixels.
void DrawSize(Choices& choices, uint32_t& xsize, uint32_t& ysize) {
  struct Shape {
    int32_t min_long, max_long, min_short, max_short;
  };
  constexpr Shape kTiny = {1, 8, 1, 8};
  constexpr Shape kSmall = {1, 24, 1, 24};
  constexpr Shape kMedium = {24, 72, 24, 72};
  constexpr Shape kThin = {120, 300, 1, 10};
  constexpr Shape kLong = {1020, 1030, 1, 3};
  constexpr Shape kVeryLong = {2044, 2070, 1, 3};
  constexpr Shape kLarge = {126, 270, 126, 140};
  // Repeated entries act as weights: 11 of the 16 are kTiny or kSmall. The two long shapes
  // straddle 1024 and 2048, and kLarge straddles 128 and 256 on its long side.
  const Shape shape =
      choices.OneIn(256)
          ? kLarge
          : choices.Among({kTiny, kTiny, kTiny, kTiny, kSmall, kSmall, kSmall, kSmall, kSmall,
                           kSmall, kSmall, kMedium, kThin, kThin, kLong, kVeryLong});
  xsize = choices.Int(shape.min_long, shape.max_long);
  ysize = choices.Int(shape.min_short, shape.max_short);
  if (choices.Flag()) std::swap(xsize, ysize);
}

// The integer cases of 8 bits and of RoughInt leave `exp_bits` as it was, so the caller must pass
// in a field that is already initialised.
void DrawDepth(Choices& choices, uint32_t& bits, uint32_t& exp_bits) {
  switch (choices.Below(8)) {
    case 0:
    case 1:
    case 2:
      bits = 8;
      break;
    case 3:
      bits = 16;
      exp_bits = choices.Flag() ? 5 : 0;
      break;
    case 4:
      bits = 32;
      exp_bits = 8;
      break;
    case 5:
      exp_bits = choices.RoughInt(1, 8);
      // One sign bit, the exponent and the mantissa add up to the width: 5 exponent bits and 10
      // mantissa bits make 16.
      bits = 1 + exp_bits + choices.RoughInt(2, 23);
      break;
    default:
      bits = choices.RoughInt(1, 24);
  }
}

void DrawToneMapping(Choices& choices, VornBasicInfo& info) {
  info.intensity_target = choices.OneIn(4) ? choices.ExtremeFloat() : choices.RoughFloat(0, 10000);
  info.min_nits = choices.Flag() ? choices.RoughFloat(0, 50) : 0;
  info.relative_to_max_display = choices.Flag();
  info.linear_below = choices.RoughFloat(0, 1.1f);
}

// Of every magnitude.
uint32_t DrawCount(Choices& choices) {
  const uint32_t bits = choices.Bytes(4);
  // The shift of 0 to 31 spreads the results over all bit lengths. Without it, 255 of 256 evenly
  // spread values would be 2^24 or more.
  return bits >> choices.Below(32);
}

void DrawAnimation(Choices& choices, VornAnimationInfo& animation) {
  animation.tps_numerator = DrawCount(choices);
  animation.tps_denominator = choices.RoughInt(1, 1024);
  animation.num_loops = DrawCount(choices);
  animation.have_timecodes = choices.Flag();
}

int32_t DrawCropOrigin(Choices& choices) {
  // The usual origin lies between -30 and 39, so that a crop can begin outside the frame: 12 - 30
  // = -18. The rare values go to the limits of the type.
  return choices.OneIn(8) ? choices.Among({-300, 256, -(1 << 29), 1 << 29, INT32_MAX, INT32_MIN})
                          : choices.Int(0, 39) - choices.Flag() * 30;
}

struct OptionRange {
  int32_t low;
  int32_t high;
};

bool IsFloatOption(VornOptionId id) {
  return id == VORN_OPTION_PHOTON_NOISE_ISO || id == VORN_OPTION_GLOBAL_CHANNEL_PALETTE_PERCENT ||
         id == VORN_OPTION_GROUP_CHANNEL_PALETTE_PERCENT || id == VORN_OPTION_TREE_SAMPLE_PERCENT;
}

// Both ends are inclusive. DrawOption counts down from `high`, so that end should be the value
// with the strongest effect.
OptionRange RangeOf(VornOptionId id) {
  switch (id) {
    case VORN_OPTION_DECODE_SPEED:
      return {0, 4};
    case VORN_OPTION_EPF_ITERATIONS:
    case VORN_OPTION_MODULAR_GROUP_SIZE_SHIFT:
    case VORN_OPTION_STREAMING:
      return {-1, 3};
    case VORN_OPTION_LF_FRAME_LEVELS:
    case VORN_OPTION_COLOR_TRANSFORM:
      return {-1, 2};
    case VORN_OPTION_GROUP_ORDER_CENTER_X:
    case VORN_OPTION_GROUP_ORDER_CENTER_Y:
    case VORN_OPTION_PALETTE_MAX_COLORS:
      return {-1, 254};
    case VORN_OPTION_MODULAR_RCT:
      return {-1, 41};
    case VORN_OPTION_MODULAR_PREDICTOR:
      return {-1, 15};
    case VORN_OPTION_PREVIOUS_CHANNEL_PROPERTIES:
    case VORN_OPTION_BROTLI_QUALITY:
      return {-1, 11};
    default:
      return {-1, 1};
  }
}

}  // namespace

VornBasicInfo DrawBasicInfo(Choices& choices) {
  VornBasicInfo info;
  VornEncoderInitBasicInfo(&info);
  DrawSize(choices, info.xsize, info.ysize);
  DrawDepth(choices, info.bits_per_sample, info.exp_bits);
  info.original_profile = !choices.OneIn(3);
  // Once in 64 the count may be any from 0 to 4, whether or not an image can have it.
  info.color_channels = choices.OneIn(64) ? choices.Below(5) : choices.Among({3, 3, 1});
  info.num_extra_channels = choices.Among({0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 3, 5});
  if (choices.OneIn(128)) info.num_extra_channels = choices.Among({13u, 257u, ~0u});
  // Alpha either copies the depth drawn above, gets one of its own, or keeps the initial values.
  // This does not depend on the number of extra channels, so the two can disagree.
  if (choices.Flag()) {
    info.alpha_bits = info.bits_per_sample;
    info.alpha_exp_bits = info.exp_bits;
  } else if (choices.Flag()) {
    DrawDepth(choices, info.alpha_bits, info.alpha_exp_bits);
  }
  if (choices.OneIn(4)) info.orientation = choices.RoughInt(1, 8);
  if (choices.OneIn(6)) DrawToneMapping(choices, info);
  info.have_animation = choices.OneIn(4);
  if (info.have_animation && choices.Flag()) DrawAnimation(choices, info.animation);
  if (choices.OneIn(16)) {
    info.intrinsic_xsize = DrawCount(choices);
    info.intrinsic_ysize = DrawCount(choices);
  }
  return info;
}

VornExtraChannelInfo DrawExtraChannelInfo(Choices& choices) {
  // The lower bound of -2 is a weight: -2, -1 and 0 all end up as type 0, which makes three of the
  // nine values.
  const int32_t type = choices.OneIn(8) ? choices.Int(7, 17) : std::max(choices.Int(-2, 6), 0);
  VornExtraChannelInfo info;
  VornEncoderInitExtraChannelInfo(static_cast<VornExtraChannelType>(type), &info);
  DrawDepth(choices, info.bits_per_sample, info.exp_bits);
  if (choices.OneIn(4)) info.dim_shift = choices.RoughInt(0, 3);
  info.alpha_associated = choices.Flag();
  if (type == VORN_CHANNEL_SPOT_COLOR) {
    for (float& value : info.spot_color) value = choices.RoughFloat(0, 1);
  }
  if (type == VORN_CHANNEL_CFA) info.cfa_channel = choices.RoughInt(0, 274);
  return info;
}

VornBlendInfo DrawBlendInfo(Choices& choices, const VornBasicInfo& info) {
  VornBlendInfo blend_info;
  blend_info.blend_mode = static_cast<VornBlendMode>(choices.RoughInt(0, 4));
  blend_info.source = choices.RoughInt(0, 3);
  // The maximum keeps the unsigned subtraction from wrapping to 2^32 - 1 when there are no extra
  // channels; the upper bound is then 0.
  blend_info.alpha = choices.RoughInt(0, std::max(info.num_extra_channels, 1u) - 1);
  blend_info.clamp = choices.Flag();
  return blend_info;
}

VornFrameHeader DrawFrameHeader(Choices& choices, const VornBasicInfo& info) {
  VornFrameHeader header;
  VornEncoderInitFrameHeader(&header);
  if (choices.Flag()) header.duration = DrawCount(choices);
  header.timecode = choices.Byte();
  VornFrameLayer& layer = header.layer;
  layer.save_as_reference = choices.RoughInt(0, 2);
  if (choices.Flag()) layer.blend_info = DrawBlendInfo(choices, info);
  layer.have_crop = choices.Flag();
  if (layer.have_crop) {
    layer.crop_x0 = DrawCropOrigin(choices);
    layer.crop_y0 = DrawCropOrigin(choices);
    // The crop starts with the size of the image, which one in four keeps, so an offset origin
    // often pushes it over an edge.
    layer.xsize = info.xsize;
    layer.ysize = info.ysize;
    if (!choices.OneIn(4)) DrawSize(choices, layer.xsize, layer.ysize);
    if (choices.OneIn(64)) layer.xsize = 0;
  }
  return header;
}

std::string DrawName(Choices& choices) {
  return std::string(choices.Among({0, 1, 5, 15, 16, 47, 48, 1071, 1072}), 'n');
}

int DrawEffort(Choices& choices, size_t xsize, size_t ysize, size_t num_channels) {
  // Sides are rounded up to multiples of 8, so a tiny frame is not counted as cheaper than its
  // blocks. With 4 channels, 5x3 counts as 8 * 8 * 4 = 256 samples and may have effort 11, while
  // 72x72 counts as 20736 and is held to 7.
  const size_t samples = RoundUpTo(xsize, 8) * RoundUpTo(ysize, 8) * num_channels;
  const int limit = samples <= 256 ? 11 : samples <= 3000 ? 10 : samples <= 20000 ? 8 : 7;
  const int effort =
      choices.OneIn(64) ? 11 : choices.Among({1, 1, 2, 3, 3, 4, 5, 6, 7, 7, 8, 9, 10});
  // Now and then, a large frame gets a high effort all the same.
  return std::min(effort, std::max(limit, choices.OneIn(16) ? 9 : 0));
}

OptionValue DrawOption(Choices& choices) {
  OptionValue option{};
  option.id = static_cast<VornOptionId>(choices.Int(1, VORN_OPTION_NO_PERCEPTUAL_TUNING + 1));
  // The comparison flips the kind once in 64, which sends the value through the setter for the
  // other type.
  option.is_float = IsFloatOption(option.id) != choices.OneIn(64);
  if (option.is_float) {
    const float high = option.id == VORN_OPTION_PHOTON_NOISE_ISO ? 50000 : 100;
    option.float_value = choices.OneIn(8) ? choices.ExtremeFloat() : choices.RoughFloat(0, high);
  } else if (option.id == VORN_OPTION_RESAMPLING_FACTOR ||
             option.id == VORN_OPTION_EXTRA_CHANNEL_RESAMPLING_FACTOR) {
    option.value = choices.Among({2, 2, 4, 8, 1, -1, 0, 3, 16});
  } else if (choices.OneIn(64)) {
    // The third value has 1 in its low 32 bits, so it would pass for an ordinary setting if it
    // were narrowed.
    option.value = choices.Among({INT64_MIN, INT64_MAX, (int64_t{1} << 32) + 1, int64_t{70913}});
  } else {
    // The highest value comes first, as it is the one that switches something on.
    const OptionRange range = RangeOf(option.id);
    // For a range of -1 to 3, half of the draws give 3 outright and the others subtract up to 4
    // from it.
    option.value =
        range.high - int64_t{choices.Flag() ? choices.RoughInt(0, range.high - range.low) : 0};
  }
  return option;
}

bool IsLossyStep(const OptionValue& option) {
  // Lossless settings refuse the filters and resampling.
  switch (option.id) {
    case VORN_OPTION_NOISE_SYNTHESIS:
    case VORN_OPTION_LOSSY_PALETTE:
      return option.value > 0;
    // A value of 0 lets the colour under transparent pixels change, while -1 does not count as
    // lossy here.
    case VORN_OPTION_KEEP_INVISIBLE_COLOR:
      return option.value == 0;
    default:
      return false;
  }
}

}  // namespace vorn::fuzz
