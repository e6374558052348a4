/*
 * Decides the fields of a frame header from the settled parameters, the frame info and the input's
 * dimensions, without looking at pixels. MakeFrameHeader copies what the caller has fixed and
 * leaves the rest to one helper per topic. Their order matters: the crop scales by the upsampling,
 * and blending is set when the crop turns out to be custom. Values of -1 and automatic overrides
 * are resolved here, and combinations that cannot be coded are refused.
 */
#include "vorn/encoder/frame/frame_header_choices.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "vorn/base/integer_math.h"
#include "vorn/encoder/jpeg/jpeg_input.h"

namespace vorn {
namespace {

uint32_t ChooseGroupSizeShift(const EncodingParams& params, const FrameInput& input) {
  // A frame this small is better off as one group than as four.
  constexpr uint32_t kMaxSingleGroupDim = 400;

  // Any value but -1 is taken as given. Otherwise 400 by 400 gives shift 2, while 401 by 100 gives
  // 1, as both sides must fit.
  if (params.group_size_shift != -1) return static_cast<uint32_t>(params.group_size_shift);
  return input.width() <= kMaxSingleGroupDim && input.height() <= kMaxSingleGroupDim ? 2 : 1;
}

Status ChooseEncoding(const EncodingParams& params, const FrameInput& input, FrameHeader& header) {
  header.encoding = params.modular_mode ? FrameEncoding::kModular : FrameEncoding::kVarDct;
  header.color_transform = params.color_transform;
  // A VarDCT frame keeps the header's default group size.
  if (params.modular_mode) header.group_size_shift = ChooseGroupSizeShift(params, input);

  const JpegReconstructionData* const jpeg = input.jpeg_data();
  if (jpeg == nullptr) return Status::Ok();
  // The file's own sampling and colour transform replace the one from the parameters, since its
  // coefficients are stored as they are.
  VORN_TRY(SetChromaSubsamplingFromJpeg(*jpeg, &header.chroma_subsampling));
  VORN_TRY_ASSIGN(header.color_transform, ColorTransformFromJpeg(*jpeg));
  // Only a YCbCr header has room for sampling factors.
  VORN_REQUIRE(header.color_transform == ColorTransform::kYCbCr ||
               header.chroma_subsampling.modes == ChromaSubsampling().modes);
  return Status::Ok();
}

bool WantsNoise(const EncodingParams& params) {
  constexpr float kAutomaticNoiseDistance = 99.0f;

  // An ISO value or a manual noise table turns noise on even in Modular mode and whatever the
  // override says; the automatic choice applies to VarDCT frames alone.
  if (params.photon_noise_iso > 0.0f || params.manual_noise) return true;
  return !params.modular_mode &&
         ApplyOverride(params.noise, params.distance >= kAutomaticNoiseDistance);
}

bool WantsGaborSmoothing(const EncodingParams& params) {
  // This is merely the default, and an explicit override wins. A VarDCT frame at effort 7 and
  // distance 1 gets the filter if decoding speed and tuning allow; at exactly 0.5 it does not.
  const bool pays = params.speed_tier <= SpeedTierOfEffort(5) && !params.modular_mode &&
                    params.decoding_speed_tier <= 3 && params.distance > 0.5f &&
                    !params.no_perceptual_tuning;
  return ApplyOverride(params.gabor_smoothing, pays);
}

uint32_t ChooseEpfIterations(const EncodingParams& params) {
  constexpr float kIterationDistances[] = {0.7f, 1.5f, 4.0f};

  if (params.epf != -1) return static_cast<uint32_t>(params.epf);
  if (params.no_perceptual_tuning || params.modular_mode || params.decoding_speed_tier > 2) {
    return 0;
  }
  // Each threshold reached adds one iteration. Distance 2 passes 0.7 and 1.5 and gives 2; at
  // decoding speed tier 2 the first threshold is skipped, which leaves 1.
  const size_t first = params.decoding_speed_tier == 2 ? 1 : 0;
  uint32_t iterations = 0;
  for (size_t i = first; i < std::size(kIterationDistances); ++i) {
    iterations += params.distance >= kIterationDistances[i];
  }
  return iterations;
}

void ChooseFilters(const EncodingParams& params, RestorationFilter& filter) {
  filter.gabor = WantsGaborSmoothing(params);
  filter.epf_iterations = ChooseEpfIterations(params);
  // Reached when `epf` was set expressly, as the automatic choice for Modular is 0. The sigma
  // follows the distance but stays at 1 or more, so distance 0.3 still gives 1.
  if (params.modular_mode && filter.epf_iterations > 0 && !params.lossy_palette) {
    filter.epf_sigma_for_modular = std::max(params.distance, 1.0f);
  }
}

Status SetUpsampling(const EncodingParams& params, FrameHeader& header) {
  // The factor must be 1, 2, 4 or 8, and one above 1 cannot be combined with LF frames.
  for (const int32_t factor : {params.resampling, params.ec_resampling}) {
    VORN_REQUIRE(factor == 1 || factor == 2 || factor == 4 || factor == 8);
    VORN_REQUIRE(factor == 1 || params.lf_frame_levels <= 0);
  }
  header.upsampling = static_cast<uint32_t>(params.resampling);
  header.extra_channel_upsampling.clear();
  for (const ExtraChannelInfo& channel : header.headers->metadata.extra_channels) {
    // A channel cannot be coded finer than its dimension shift says. The application must have
    // asked for that loss; the extra channels of an auxiliary frame are empty anyway.
    const uint32_t finest = 1u << channel.dim_shift;
    const uint32_t requested = static_cast<uint32_t>(params.ec_resampling);
    // A dimension shift of 2 needs a factor of at least 4. A regular frame that requests less is
    // refused, while an auxiliary one is raised to 4 by the maximum below.
    VORN_REQUIRE(requested >= finest || !header.IsRegular());
    header.extra_channel_upsampling.push_back(std::max(requested, finest));
  }
  return Status::Ok();
}

Status SetCrop(const EncodingParams& params, const FrameEncodeInfo& info, const FrameInput& input,
               FrameHeader& header) {
  // The header holds the size after upsampling. An input that is already downsampled to 500 by a
  // factor of 2 is entered as 1000; other inputs have their full size. A product that overflows is
  // refused.
  const uint32_t scale = params.already_downsampled ? header.upsampling : 1;
  VORN_TRY_ASSIGN(header.xsize, CheckedMul<uint32_t>(input.width(), scale));
  VORN_TRY_ASSIGN(header.ysize, CheckedMul<uint32_t>(input.height(), scale));
  header.x0 = info.crop_x0;
  header.y0 = info.crop_y0;
  // A frame that starts at the origin and has the nominal size needs no crop fields.
  header.custom_size_or_origin = header.x0 != 0 || header.y0 != 0 ||
                                 header.xsize != header.NominalWidth() ||
                                 header.ysize != header.NominalHeight();
  return Status::Ok();
}

ValueOrStatus<uint32_t> ChooseBlendAlpha(const FrameEncodeInfo& info,
                                         const ImageMetadata& metadata) {
  if (info.blend_alpha == -1) {
    // -1 selects the first alpha channel, or index 0 if the image has none.
    return static_cast<uint32_t>(metadata.FindExtraChannel(ExtraChannelType::kAlpha).value_or(0));
  }
  const uint32_t index = static_cast<uint32_t>(info.blend_alpha);
  // Index 0 passes even without extra channels, which is also what the automatic choice returns
  // then.
  VORN_REQUIRE(index == 0 || index < metadata.extra_channels.size());
  return index;
}

Status SetBlending(const FrameEncodeInfo& info, FrameHeader& header) {
  const ImageMetadata& metadata = header.headers->metadata;
  BlendingInfo& color = header.blending;
  VORN_TRY_ASSIGN(color.alpha_channel, ChooseBlendAlpha(info, metadata));
  color.mode = info.blends ? info.blend_mode : BlendMode::kReplace;
  color.source = info.blend_source;
  color.clamp = info.blend_clamp;

  header.extra_channel_blending = info.ec_blending;
  // Settings given by the caller stay as they are, and the loop fills in the others. With one
  // given and three channels, it sets indices 1 and 2.
  header.extra_channel_blending.resize(metadata.extra_channels.size());
  for (size_t i = info.ec_blending.size(); i < metadata.extra_channels.size(); ++i) {
    // The alpha channel used for blending and black channels must change together with colour.
    // When the frame does not blend, all the filled-in channels are replaced like colour.
    const bool follows_color = !info.blends || i == color.alpha_channel ||
                               metadata.extra_channels[i].type == ExtraChannelType::kBlack;
    BlendingInfo& extra = header.extra_channel_blending[i];
    extra.mode = follows_color ? color.mode : BlendMode::kAdd;
    extra.alpha_channel = color.alpha_channel;
    extra.source = 1;
  }
  return Status::Ok();
}

}  // namespace

ValueOrStatus<FrameHeader> MakeFrameHeader(const CodestreamHeaders& headers,
                                           const EncodingParams& params,
                                           const ProgressivePassList& passes,
                                           const FrameEncodeInfo& info, const FrameInput& input) {
  constexpr uint32_t kMaxLfLevel = 2;
  VORN_REQUIRE(info.lf_level <= kMaxLfLevel);

  // The header refers to `headers` from here on, so they must outlive it.
  FrameHeader header(&headers);
  header.frame_type = info.frame_type;
  header.lf_level = info.lf_level;
  header.is_last = info.is_last;
  header.is_preview = info.is_preview;
  header.save_as_reference = info.save_as_reference;
  header.save_before_color_transform = info.save_before_color_transform;
  header.animation.duration = info.duration;
  header.animation.timecode = info.timecode;
  header.name = info.name;

  VORN_TRY(passes.ToPassesInfo(&header.passes));
  VORN_TRY(ChooseEncoding(params, input, header));
  header.SetFlag(FrameFlag::kNoise, WantsNoise(params));
  header.SetFlag(FrameFlag::kUseLfFrame, !params.modular_mode && params.lf_frame_levels > 0);
  // Smoothing would alter the LF coefficients, which a JPEG needs back exactly.
  header.SetFlag(FrameFlag::kSkipAdaptiveLfSmoothing, input.jpeg_data() != nullptr);
  ChooseFilters(params, header.restoration_filter);
  VORN_TRY(SetUpsampling(params, header));
  // SetUpsampling must have run, as SetCrop reads `header.upsampling`. LF frames have no crop to
  // record.
  if (info.frame_type != FrameType::kLf) VORN_TRY(SetCrop(params, info, input, header));
  // SetCrop must have run, because a custom size or origin calls for blending information even
  // when the frame just replaces what lies below.
  if (info.blends || header.custom_size_or_origin) VORN_TRY(SetBlending(info, header));

  // A trial run of the writer refuses what cannot be coded before any work is spent on the pixels,
  // and gives the fields that are not coded the values that a decoder will assume.
  VORN_TRY(CountFieldBits(header).status());
  return header;
}

}  // namespace vorn
