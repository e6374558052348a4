// From a frame's planes to its global Modular image, transformed and quantised.

#include <algorithm>
#include <utility>

#include "vorn/base/integer_math.h"
#include "vorn/encoder/state/modular_channels.h"
#include "vorn/encoder/state/modular_encoder_state.h"
#include "vorn/encoder/state/modular_quantization.h"
#include "vorn/frame/shared_frame_state.h"
#include "vorn/modular/encode/forward_palette.h"
#include "vorn/modular/encode/forward_transforms.h"
#include "vorn/modular/squeeze.h"

namespace vorn {
namespace {

bool IsModularXyb(const FrameHeader& header) {
  return header.IsModular() && header.color_transform == ColorTransform::kXyb;
}

// By how many bits each transform widens the samples.
constexpr int kRctBits = 1;
constexpr int kSqueezeBits = 2;

int BitLimit(const EncodingParams& params) { return params.codestream_level == 5 ? 16 : 32; }

bool HasRoomFor(int growth, const SampleBounds& bounds, const EncodingParams& params) {
  return bounds.bit_count + growth < BitLimit(params);
}

// Integer samples need a sign bit on top of their own.
int SignedBits(const BitDepth& depth, bool as_float_bits) {
  return static_cast<int>(depth.bits_per_sample) + (as_float_bits ? 0 : 1);
}

// Of the samples that lie in `range`.
int SignedBitsOf(const SampleRange& range) {
  const uint32_t above = range.max > 0 ? static_cast<uint32_t>(range.max) : 0;
  const uint32_t below = range.min < 0 ? ~static_cast<uint32_t>(range.min) : 0;
  return static_cast<int>(BitWidth(std::max(above, below))) + 1;
}

// Integer input may exceed its declared depth, and Squeeze's residuals of such samples would not
// fit, so the budget is widened to the samples' own range, up to the level's limit.
void WidenToIntegerSamples(const FrameHeader& header, const ModularImage& image, int bit_limit,
                           SampleBounds& bounds) {
  const ImageMetadata& metadata = header.headers->metadata;
  const size_t num_colors = NumModularColorChannels(header);
  const bool colors_are_integers = !IsModularXyb(header) && !StoresColorAsFloatBits(header);
  VORN_ASSERT(image.channels.size() == num_colors + metadata.extra_channels.size());
  for (size_t c = 0; c < image.channels.size(); ++c) {
    const bool is_integer = c < num_colors
                                ? colors_are_integers
                                : !metadata.extra_channels[c - num_colors].bit_depth.floating_point;
    if (!is_integer || image.channels[c].empty()) continue;
    const int bits = std::min(SignedBitsOf(ChannelMinMax(image.channels[c])), bit_limit);
    bounds.bit_count = std::max(bounds.bit_count, bits);
  }
}

SampleBounds UntransformedBounds(const FrameHeader& header, const EncodingParams& params) {
  constexpr int kXybBits = 12;

  const ImageMetadata& metadata = header.headers->metadata;
  SampleBounds bounds;
  bounds.max_value =
      static_cast<int32_t>(LowBitsMask(std::min(metadata.bit_depth.bits_per_sample, 31u)));
  if (IsModularXyb(header) && !params.manual_xyb_factors) {
    bounds.bit_count = kXybBits;
  } else if (header.IsModular()) {
    bounds.bit_count = SignedBits(metadata.bit_depth, StoresColorAsFloatBits(header));
  }
  for (const ExtraChannelInfo& channel : metadata.extra_channels) {
    const BitDepth& depth = channel.bit_depth;
    bounds.bit_count = std::max(bounds.bit_count, SignedBits(depth, depth.floating_point));
  }
  return bounds;
}

// Without Squeeze, XYB is quantised by the factors that turn it into integers.
bool QuantizesXybByFactors(const FrameHeader& header, const EncodingParams& params) {
  const bool squeezes = params.squeeze == Override::kOn &&
                        HasRoomFor(kSqueezeBits, UntransformedBounds(header, params), params);
  return IsModularXyb(header) && params.distance > 0.0f && !squeezes;
}

// A palette over several channels has no order that quantisation could respect.
void RestrictPalettes(const FrameHeader& header, EncodingParams& params) {
  if (!params.ModularPartIsLossless()) {
    params.lossy_palette = false;
    params.palette_colors = 0;
    params.group_palette_percent = 0.0f;
    if (header.color_transform == ColorTransform::kXyb) params.global_palette_percent = 0.0f;
  }
  const bool is_deep = header.headers->metadata.bit_depth.bits_per_sample > 8;
  const bool has_time =
      params.speed_tier <= SpeedTierOfEffort(2) || (header.IsModular() && is_deep);
  if (params.lossy_palette || !has_time) params.global_palette_percent = 0.0f;
}

// 0 for none. At the slower tiers, each group of a lossless frame searches for its own.
uint32_t ChooseGlobalRct(const FrameHeader& header, const EncodingParams& params) {
  if (!header.IsModular() || header.color_transform != ColorTransform::kNone) return 0;
  const bool lossless = params.ModularPartIsLossless();
  // Grey would be mixed with extra channels, whose distances are their own.
  if (!lossless && NumModularColorChannels(header) != 3) return 0;
  if (params.rct != -1) return static_cast<uint32_t>(params.rct);
  return !lossless || params.speed_tier > SpeedTierOfEffort(5) ? kRctYCoCg : 0;
}

}  // namespace

std::array<float, 3> ModularEncoderState::XybFactors(const FrameHeader& header) const {
  if (params_.manual_xyb_factors) return *params_.manual_xyb_factors;
  const float distance = QuantizesXybByFactors(header, params_) ? params_.distance : 0.0f;
  const float y_factor = 4096.0f / (1.0f + 14.0f * distance);
  return {65536.0f / (1.0f + 23.0f * distance), y_factor, y_factor};
}

Status ModularEncoderState::PrepareFrameStreams(const FrameHeader& header, FramePlanes planes,
                                                const SharedFrameState& frame, size_t lf_group,
                                                RunnerHandle runner) {
  VORN_TRY_ASSIGN(streams_[0],
                  ConvertToModularImage(header, params_, std::move(planes), frame, runner));
  if (QuantizesXybByFactors(header, params_)) params_.distance = 0.0f;

  RestrictPalettes(header, params_);
  SampleBounds bounds = UntransformedBounds(header, params_);
  VORN_TRY_ASSIGN(const std::vector<SqueezeStep> squeeze_steps,
                  ApplyGlobalTransforms(header, bounds, runner));

  if (!params_.ModularPartIsLossless()) {
    // Only a learned tree can tell the decoder the steps.
    VORN_REQUIRE(params_.modular.tree_sample_fraction > 0.0f);
    VORN_TRY(channel_quantizers_.Resize(streams_.size()));
    channel_quantizers_[0] =
        QuantizeModularImage(header, params_, bounds.max_value, squeeze_steps, streams_[0]);
  }
  return ExtractGroups(header.passes, frame.sizes, lf_group, runner);
}

// Each transform widens the samples, and is left out when the level has no bits to spare for that.
// The regions of a chunked frame must all agree, which rules out palettes and Squeeze.
ValueOrStatus<std::vector<SqueezeStep>> ModularEncoderState::ApplyGlobalTransforms(
    const FrameHeader& header, SampleBounds& bounds, RunnerHandle runner) {
  const int bit_limit = BitLimit(params_);
  VORN_REQUIRE(bounds.bit_count <= bit_limit);
  ModularImage& image = streams_[0];
  // Without Squeeze, the transforms wrap alike in both directions.
  if (!streaming_ && params_.squeeze == Override::kOn) {
    WidenToIntegerSamples(header, image, bit_limit, bounds);
  }
  const auto apply_if_room = [&](const ModularTransform& transform, int growth) -> Status {
    if (!HasRoomFor(growth, bounds, params_)) return Status::Ok();
    VORN_TRY_ASSIGN(const bool applied,
                    ApplyTransform(image, transform, WeightedPredictorParams(), runner));
    if (applied) bounds.bit_count += growth;
    return Status::Ok();
  };

  if (!streaming_) {
    const PaletteSearchOptions palettes{params_.speed_tier, params_.palette_colors,
                                        params_.lossy_palette, params_.global_palette_percent};
    VORN_TRY(TryGlobalPalettes(image, palettes, &bounds, runner));
  }
  const uint32_t first_channel = static_cast<uint32_t>(image.num_meta_channels);
  const uint32_t rct = ChooseGlobalRct(header, params_);
  if (rct != 0 && image.channels.size() >= first_channel + 3) {
    VORN_TRY(apply_if_room(ModularTransform::Rct(first_channel, rct), kRctBits));
  }
  std::vector<SqueezeStep> squeeze_steps;
  if (!streaming_ && params_.squeeze == Override::kOn) {
    const size_t num_transforms = image.transforms.size();
    squeeze_steps = ChooseDefaultSqueezeSteps(image);
    const bool has_room = HasRoomFor(kSqueezeBits, bounds, params_);
    VORN_TRY(apply_if_room(ModularTransform::DefaultSqueeze(), kSqueezeBits));
    if (image.transforms.size() == num_transforms) squeeze_steps.clear();
    // The steps that suit Squeeze's residuals would ruin plain samples.
    if (!has_room && !params_.ModularPartIsLossless()) params_.squeeze = Override::kOff;
  }
  if (bounds.bit_count >= bit_limit) params_.rct = 0;
  return squeeze_steps;
}

}  // namespace vorn
