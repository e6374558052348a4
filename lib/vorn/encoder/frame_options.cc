// The public functions that set options by their id.

#include <vorn/encode.h>

#include <utility>

#include "vorn/encoder/encoder.h"
#include "vorn/encoder/encoder_error.h"

namespace vorn {
namespace {

constexpr int kMaxEffort = 10;
// The top effort is accepted only when the encoder has its expert options switched on.
constexpr int kMaxExpertEffort = 11;
constexpr int kMaxPaletteColors = 70913;

// Checks an option's value and stores it.
class OptionValue {
 public:
  explicit OptionValue(int64_t value) : value_(value) {}

  // Stores `convert(value)` if the value lies in the range.
  template <typename Field, typename Convert>
  VornEncoderError Store(Field& field, int64_t min, int64_t max, VornEncoderError refusal,
                         Convert convert) const {
    // The test uses the 64-bit value, before the conversion narrows it to 32 bits. With a limit of
    // 1, the value 4294967297 is refused here instead of being taken for 1. A refused value leaves
    // the field as it was.
    if (value_ < min || value_ > max) return refusal;
    field = static_cast<Field>(convert(static_cast<int32_t>(value_)));
    return VORN_ENC_ERR_NONE;
  }

  // From -1 to `max`.
  template <typename Field>
  VornEncoderError UpTo(int64_t max, Field& field, int32_t automatic = -1) const {
    // Replaces -1 by what the option treats as automatic. By default that is -1 itself, which
    // leaves the choice open in the stored field. Center-first order passes 0, so there -1 is
    // stored as 0.
    return Store(field, -1, max, VORN_ENC_ERR_MISUSE,
                 [=](int32_t value) { return value_ == -1 ? automatic : value; });
  }

  // An Override keeps -1 as a third state beside 0 and 1.
  VornEncoderError Switch(Override& field) const { return UpTo(1, field); }
  // A bool has no third state, and -1 would turn into true in the cast. The caller therefore has
  // to say what automatic means.
  VornEncoderError Switch(bool& field, bool automatic) const { return UpTo(1, field, automatic); }

  // For the options that call a value outside their range unsupported.
  template <typename Field>
  VornEncoderError Supported(int64_t min, int64_t max, Field& field) const {
    // Here -1 has no special meaning. It is refused unless `min` admits it, as for streaming, and
    // is then stored as it is.
    return Store(field, min, max, VORN_ENC_ERR_UNSUPPORTED, [](int32_t value) { return value; });
  }

  VornEncoderError ResamplingFactor(int32_t& field) const {
    // The range check in UpTo would let 0, 3, 5, 6 and 7 through, so the permitted factors are
    // listed here. After this test UpTo cannot refuse, and -1 is stored unchanged.
    VORN_ENC_REQUIRE(MISUSE,
                     value_ == -1 || value_ == 1 || value_ == 2 || value_ == 4 || value_ == 8);
    return UpTo(8, field);
  }

 private:
  int64_t value_;
};

// Maps each option id to its field, its range and its meaning of -1. Most cases write to
// `settings`, which the callers below pass as a copy, while the Brotli quality also goes to the
// encoder itself. An id that is not listed is unsupported.
VornEncoderError SetOption(VornEncoder& encoder, FrameSettings& settings, VornOptionId option,
                           OptionValue value) {
  EncodingParams& params = settings.params;
  // Freshly constructed parameters supply the automatic value of an option whose default is not a
  // plain constant here, such as the palette size.
  const EncodingParams defaults;
  bool unused = false;
  switch (option) {
    case VORN_OPTION_EFFORT:
      // The range applies to the effort as the caller gives it. SpeedTierOfEffort converts it
      // after the check, so the field holds a tier and not the effort.
      return value.Store(params.speed_tier, 1,
                         encoder.expert_options ? kMaxExpertEffort : kMaxEffort,
                         VORN_ENC_ERR_UNSUPPORTED, SpeedTierOfEffort);
    case VORN_OPTION_DECODE_SPEED:
      return value.Supported(0, 4, params.decoding_speed_tier);
    case VORN_OPTION_RESAMPLING_FACTOR:
      return value.ResamplingFactor(params.resampling);
    case VORN_OPTION_EXTRA_CHANNEL_RESAMPLING_FACTOR:
      return value.ResamplingFactor(params.ec_resampling);
    case VORN_OPTION_INPUT_PRE_DOWNSAMPLED:
      return value.Supported(0, 1, params.already_downsampled);
    case VORN_OPTION_NOISE_SYNTHESIS:
      return value.Switch(params.noise);
    case VORN_OPTION_DOT_DETECTION:
      return value.Switch(params.dots);
    case VORN_OPTION_PATCH_DICTIONARY:
      return value.Switch(params.patches);
    case VORN_OPTION_EPF_ITERATIONS:
      return value.UpTo(3, params.epf);
    case VORN_OPTION_GABOR_SMOOTHING:
      return value.Switch(params.gabor_smoothing);
    case VORN_OPTION_MODULAR_MODE:
      return value.Switch(params.modular_mode, false);
    case VORN_OPTION_KEEP_INVISIBLE_COLOR:
      return value.Switch(params.keep_invisible);
    case VORN_OPTION_CENTER_FIRST_GROUP_ORDER:
      // Automatic means off here, unlike the switches above that keep -1 for a later decision.
      return value.UpTo(1, params.center_first, 0);
    case VORN_OPTION_GROUP_ORDER_CENTER_X:
      return value.UpTo(INT64_MAX, params.center_x);
    case VORN_OPTION_GROUP_ORDER_CENTER_Y:
      return value.UpTo(INT64_MAX, params.center_y);
    case VORN_OPTION_SQUEEZE_PROGRESSIVE:
      return value.Switch(params.squeeze);
    case VORN_OPTION_AC_PASSES_BY_FREQUENCY:
      return value.Switch(params.progressive_ac);
    case VORN_OPTION_AC_PASSES_BY_PRECISION:
      return value.Switch(params.qprogressive_ac);
    case VORN_OPTION_LF_FRAME_LEVELS:
      return value.UpTo(2, params.lf_frame_levels);
    case VORN_OPTION_PALETTE_MAX_COLORS:
      // Sending -1 restores the default palette size, whatever was set before.
      return value.UpTo(kMaxPaletteColors, params.palette_colors, defaults.palette_colors);
    case VORN_OPTION_LOSSY_PALETTE:
      return value.Switch(params.lossy_palette, false);
    case VORN_OPTION_COLOR_TRANSFORM:
      return value.UpTo(2, params.color_transform, 0);
    case VORN_OPTION_MODULAR_RCT:
      return value.UpTo(41, params.rct);
    case VORN_OPTION_MODULAR_GROUP_SIZE_SHIFT:
      return value.UpTo(3, params.group_size_shift);
    case VORN_OPTION_MODULAR_PREDICTOR:
      return value.UpTo(15, params.modular.predictor);
    case VORN_OPTION_PREVIOUS_CHANNEL_PROPERTIES:
      return value.UpTo(11, params.modular.previous_channel_properties, 0);
    case VORN_OPTION_JPEG_CHROMA_FROM_LUMA:
      return value.Switch(params.jpeg_chroma_from_luma, true);
    case VORN_OPTION_FRAME_INDEX_ENTRY:
      // Stored beside the coding parameters, in the frame's settings.
      return value.Supported(0, 1, settings.index_frame);
    case VORN_OPTION_BROTLI_QUALITY:
      // A refused value returns at once, so the encoder's own copy for boxes changes only together
      // with the frame's parameter.
      VORN_ENC_TRY(value.UpTo(11, params.brotli_effort));
      encoder.box_brotli_quality = params.brotli_effort;
      return VORN_ENC_ERR_NONE;
    case VORN_OPTION_COMPRESS_JPEG_METADATA:
      return value.Switch(params.jpeg_compress_boxes, true);
    case VORN_OPTION_STREAMING:
      // Accepts -1 as an ordinary value, but answers values outside the range with unsupported and
      // not with misuse.
      return value.Supported(-1, 3, params.streaming);
    case VORN_OPTION_JPEG_KEEP_EXIF:
      return value.Switch(params.jpeg_keep_exif, true);
    case VORN_OPTION_JPEG_KEEP_XMP:
      return value.Switch(params.jpeg_keep_xmp, true);
    case VORN_OPTION_JPEG_KEEP_JUMBF:
      return value.Switch(params.jpeg_keep_jumbf, true);
    case VORN_OPTION_RESERVED_38:
      // The value is checked to be 0 or 1 and then dropped, so setting this option has no effect
      // on the frame.
      return value.Supported(0, 1, unused);
    case VORN_OPTION_NO_PERCEPTUAL_TUNING:
      VORN_ENC_TRY(value.Supported(0, 1, params.no_perceptual_tuning));
      // Switching the tuning off is misuse for an XYB image. The value 0 passes for every image.
      return ErrorUnless(!params.no_perceptual_tuning || !encoder.job.image.IsXyb(),
                         VORN_ENC_ERR_MISUSE);
    default:
      return VORN_ENC_ERR_UNSUPPORTED;
  }
}

// Stores `percent` times `scale`; -1 stands for `automatic`.
VornEncoderError SetPercent(float percent, float scale, float automatic, float& field) {
  // NaN fails both comparisons and is refused as well.
  VORN_ENC_REQUIRE(MISUSE, percent >= -1 && percent <= 100);
  // Comparing with -0.5 avoids an exact test for -1. A percentage of 50 with a scale of 0.01 is
  // stored as 0.5.
  field = percent < -0.5f ? automatic : percent * scale;
  return VORN_ENC_ERR_NONE;
}

VornEncoderError SetFloatOption(EncodingParams& params, VornOptionId option, float value) {
  const EncodingParams defaults;
  switch (option) {
    case VORN_OPTION_PHOTON_NOISE_ISO:
      // Stored unchecked, because the public function below has already refused negative numbers
      // and NaN.
      params.photon_noise_iso = value;
      return VORN_ENC_ERR_NONE;
    case VORN_OPTION_GLOBAL_CHANNEL_PALETTE_PERCENT:
      return SetPercent(value, 1, defaults.global_palette_percent, params.global_palette_percent);
    case VORN_OPTION_GROUP_CHANNEL_PALETTE_PERCENT:
      return SetPercent(value, 1, defaults.group_palette_percent, params.group_palette_percent);
    case VORN_OPTION_TREE_SAMPLE_PERCENT:
      // This field is a fraction, so 25 percent becomes 0.25. The two palette options above keep
      // their percentages and use a scale of 1.
      return SetPercent(value, 0.01f, defaults.modular.tree_sample_fraction,
                        params.modular.tree_sample_fraction);
    default:
      return VORN_ENC_ERR_UNSUPPORTED;
  }
}

// Sets an option on a copy, which replaces the settings unless it would make a lossless frame
// lossy.
template <typename Set>
VornEncoderError SetKeepingLossless(FrameSettings& settings, Set set) {
  // All changes go to this copy. If the result would break lossless coding, the function returns
  // before the assignment and the caller's settings stay as they were.
  FrameSettings changed = settings;
  const VornEncoderError error = set(changed);
  // Checked after the option is set, because it judges the settings as a whole: whether one option
  // is acceptable depends on the others. Misuse found here takes precedence over the error from
  // `set`.
  VORN_ENC_REQUIRE(MISUSE, !changed.BreaksLossless());
  settings = std::move(changed);
  return error;
}

}  // namespace
}  // namespace vorn

VornEncoderStatus VornEncoderFrameSettingsSetOption(VornEncoderFrameSettings* settings,
                                                    VornOptionId option, int64_t value) {
  // Returns directly, without passing through Report. Other options leave their range checks to
  // SetOption, whose result is reported.
  if (option == VORN_OPTION_INPUT_PRE_DOWNSAMPLED && value != 0 && value != 1)
    return VORN_ENC_ERROR;
  VornEncoder& encoder = *settings->owner;
  return encoder.Report(
      vorn::SetKeepingLossless(settings->values, [&](vorn::FrameSettings& changed) {
        // The encoder is passed along because the effort limit, the Brotli quality and the XYB
        // test depend on it and not just on the frame's settings.
        return vorn::SetOption(encoder, changed, option, vorn::OptionValue(value));
      }));
}

VornEncoderStatus VornEncoderFrameSettingsSetFloatOption(VornEncoderFrameSettings* settings,
                                                         VornOptionId option, float value) {
  // Written as a negation so that NaN is refused too; `value < 0` would let it through.
  if (option == VORN_OPTION_PHOTON_NOISE_ISO && !(value >= 0)) return VORN_ENC_ERROR;
  return settings->owner->Report(
      vorn::SetKeepingLossless(settings->values, [&](vorn::FrameSettings& changed) {
        return vorn::SetFloatOption(changed.params, option, value);
      }));
}
