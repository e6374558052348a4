// Decides which render stages a frame needs, and puts them in their order.

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "vorn/base/integer_math.h"
#include "vorn/frame/frame_decoding_state.h"
#include "vorn/render/stages/blending.h"
#include "vorn/render/stages/chroma_upsample.h"
#include "vorn/render/stages/cms.h"
#include "vorn/render/stages/epf.h"
#include "vorn/render/stages/gabor.h"
#include "vorn/render/stages/noise.h"
#include "vorn/render/stages/patches.h"
#include "vorn/render/stages/splines.h"
#include "vorn/render/stages/spot.h"
#include "vorn/render/stages/tone_map.h"
#include "vorn/render/stages/transfer.h"
#include "vorn/render/stages/upsample.h"
#include "vorn/render/stages/write_image.h"
#include "vorn/render/stages/write_output.h"
#include "vorn/render/stages/xyb.h"
#include "vorn/render/stages/ycbcr.h"

namespace vorn {
namespace {

class PipelineAssembler {
 public:
  PipelineAssembler(FrameDecodingState& state, const FrameHeader& header,
                    const PipelineOptions& options)
      : state_(state),
        memory_(state.shared.memory),
        color_(state.output_color),
        header_(header),
        metadata_(header.headers->metadata),
        options_(options),
        builder_(memory_, FirstNoiseChannel() + (HasNoise() ? kNumNoiseChannels : 0),
                 options.whole_frame) {}

  ValueOrStatus<std::unique_ptr<StagePipeline>> Assemble(ImageWithMetadata* output) {
    VORN_REQUIRE(header_.extra_channel_upsampling.size() >= NumExtraChannels());
    VORN_REQUIRE(header_.extra_channel_blending.size() >= NumExtraChannels());
    VORN_TRY(AddChromaUpsampling());
    VORN_TRY(AddRestorationFilters());
    VORN_TRY(AddFeaturesAndUpsampling());
    VORN_TRY(AddNoise());
    VORN_TRY(SaveBeforeColorTransform());
    VORN_TRY(AddColorTransform());
    if (options_.coalescing) VORN_TRY(BlendAndSave());
    if (options_.render_spot_colors) VORN_TRY(AddSpotColors());
    VORN_TRY(AddToneMapping());
    VORN_TRY(CmsConverts() ? AddCms() : LeaveLinear());
    VORN_TRY(AddOutput(output));
    return builder_.Build(state_.shared.sizes);
  }

 private:
  size_t NumExtraChannels() const { return metadata_.extra_channels.size(); }
  size_t FirstNoiseChannel() const { return kNumColorChannels + NumExtraChannels(); }
  bool HasNoise() const { return options_.render_noise && header_.HasFlag(FrameFlag::kNoise); }

  Status Add(std::unique_ptr<RenderStage> stage) {
    VORN_REQUIRE(stage != nullptr);
    const StageChannelUse use = stage->ChannelUse(0);
    computes_colors_ |= use == StageChannelUse::kInPlace || use == StageChannelUse::kNewRow;
    return builder_.AppendStage(std::move(stage));
  }

  // For the stages that lossless frames use to put coded samples in their place.
  Status AddCompositing(std::unique_ptr<RenderStage> stage) {
    return builder_.AppendStage(std::move(stage));
  }

  Status AddChromaUpsampling() {
    const ChromaSubsampling& subsampling = header_.chroma_subsampling;
    for (size_t c = 0; c < kNumColorChannels; ++c) {
      if (subsampling.HShift(c) != 0) {
        VORN_TRY(Add(MakeStageChromaUpsample(c, ChromaAxis::kHorizontal)));
      }
      if (subsampling.VShift(c) != 0) {
        VORN_TRY(Add(MakeStageChromaUpsample(c, ChromaAxis::kVertical)));
      }
    }
    return Status::Ok();
  }

  Status AddRestorationFilters() {
    const RestorationFilter& filter = header_.restoration_filter;
    if (filter.gabor) VORN_TRY(Add(MakeStageGaborLike(filter)));
    constexpr std::array<uint32_t, 3> kIterationsNeeded = {3, 1, 2};
    for (int pass = 0; pass < 3; ++pass) {
      if (filter.epf_iterations < kIterationsNeeded[pass]) continue;
      VORN_TRY(Add(MakeStageEpf(memory_, filter, state_.inverse_sigma, pass)));
    }
    return Status::Ok();
  }

  // Patches and splines are drawn at the coded resolution of the colours. Extra channels that are
  // coded at another go to full resolution first.
  Status AddFeaturesAndUpsampling() {
    const auto factors =
        Span<const uint32_t>(header_.extra_channel_upsampling).first(NumExtraChannels());
    const bool all_alike = std::all_of(factors.begin(), factors.end(), [&](uint32_t factor) {
      return factor == header_.upsampling;
    });
    if (!all_alike) VORN_TRY(AddExtraChannelUpsampling());

    if (header_.HasFlag(FrameFlag::kPatches)) {
      // Otherwise the patches may not use extra channels.
      const bool same_resolution = all_alike || header_.upsampling == 1;
      const auto extra_channels = Span<const ExtraChannelInfo>(metadata_.extra_channels)
                                      .first(same_resolution ? NumExtraChannels() : 0);
      VORN_TRY(AddCompositing(MakeStagePatches(memory_, state_.shared.patches, extra_channels)));
    }
    if (header_.HasFlag(FrameFlag::kSplines))
      VORN_TRY(Add(MakeStageSplines(state_.shared.splines)));

    for (size_t c = 0; c < kNumColorChannels; ++c) VORN_TRY(AddUpsampling(c, header_.upsampling));
    return all_alike ? AddExtraChannelUpsampling() : Status::Ok();
  }

  Status AddExtraChannelUpsampling() {
    for (size_t i = 0; i < NumExtraChannels(); ++i) {
      VORN_TRY(AddUpsampling(kNumColorChannels + i, header_.extra_channel_upsampling[i]));
    }
    return Status::Ok();
  }

  Status AddUpsampling(size_t channel, uint32_t factor) {
    if (factor == 1) return Status::Ok();
    VORN_REQUIRE(factor == 2 || factor == 4 || factor == 8);
    const int shift = static_cast<int>(FloorLog2(factor));
    std::shared_ptr<const Upsampler>& upsampler = upsamplers_[shift - 1];
    if (!upsampler) upsampler = std::make_shared<Upsampler>(header_.headers->transform_data, shift);
    return Add(MakeStageUpsample(upsampler, channel));
  }

  Status AddNoise() {
    if (!HasNoise()) return Status::Ok();
    const SharedFrameState& shared = state_.shared;
    VORN_TRY(Add(MakeStageConvNoise(FirstNoiseChannel())));
    return Add(MakeStageAddNoise(shared.noise, shared.chroma_from_luma, FirstNoiseChannel()));
  }

  Status SaveBeforeColorTransform() {
    if (header_.lf_level != 0) {
      VORN_TRY(Add(MakeStageWritePlanes(memory_, &state_.shared.lf_frames[header_.lf_level - 1])));
    }
    if (!header_.CanBeReferenced() || !header_.save_before_color_transform) return Status::Ok();
    return AddImageWriter(&state_.decoded_frame);
  }

  Status AddColorTransform() {
    if (header_.color_transform == ColorTransform::kYCbCr) return Add(MakeStageYcbcr());
    if (header_.color_transform != ColorTransform::kXyb) return Status::Ok();
    is_linear_ = color_.output_encoding.color_space != ColorSpace::kXyb;
    return Add(MakeStageXyb(color_));
  }

  // Both are defined on samples in the image's own encoding.
  Status BlendAndSave() {
    if (header_.RequiresBlending()) {
      VORN_REQUIRE(!metadata_.xyb_encoded || color_.output_is_own);
      VORN_TRY(LeaveLinear());
      VORN_TRY(AddCompositing(MakeStageBlending(memory_, header_, state_.shared.reference_slots)));
    }
    if (!header_.CanBeReferenced() || header_.save_before_color_transform) return Status::Ok();
    VORN_TRY(LeaveLinear());
    return AddImageWriter(&state_.decoded_frame);
  }

  Status AddSpotColors() {
    for (size_t i = 0; i < NumExtraChannels(); ++i) {
      const ExtraChannelInfo& info = metadata_.extra_channels[i];
      if (info.type == ExtraChannelType::kSpotColor)
        VORN_TRY(Add(MakeStageSpot(i, info.spot_color)));
    }
    return Status::Ok();
  }

  Status AddToneMapping() {
    std::unique_ptr<RenderStage> stage = MakeStageToneMapping(color_, CmsConverts());
    if (!stage) return Status::Ok();
    if (!std::exchange(is_linear_, true)) VORN_TRY(Add(MakeStageToLinear(color_)));
    return Add(std::move(stage));
  }

  // Whether the CMS, rather than the curve of the pixels' encoding, makes the output from linear
  // light. The pixels of an image that is not XYB leave in its own encoding whatever was asked for,
  // as the decoder reports them; converting them would give them another encoding under its name.
  bool CmsConverts() const {
    const ColorEncoding& own = color_.own_encoding;
    const bool leaves_as_own = color_.output_is_own || !color_.xyb_encoded;
    return color_.cms && !leaves_as_own && !own.cmyk &&
           own.IsGray() == color_.output_encoding.IsGray();
  }

  Status AddCms() {
    if (!is_linear_) return Status::Ok();
    VORN_TRY_ASSIGN(std::unique_ptr<RenderStage> stage, MakeStageCms(color_));
    return stage ? Add(std::move(stage)) : Status::Ok();
  }

  Status LeaveLinear() {
    return std::exchange(is_linear_, false) ? Add(MakeStageFromLinear(color_)) : Status::Ok();
  }

  Status AddOutput(ImageWithMetadata* output) {
    if (!state_.image_output.main.IsPresent()) return AddImageWriter(output);
    return Add(MakeStageWriteOutput(memory_, WithNanPayloadsKept(state_.image_output),
                                    metadata_.FindExtraChannel(ExtraChannelType::kAlpha)));
  }

  // Only samples that leave as they were coded keep their NaN payloads: that of a computed NaN
  // depends on the processor.
  ImageOutput WithNanPayloadsKept(ImageOutput output) const {
    const auto keeps_halves = [this](const BitDepth& depth, const BlendingInfo& blending) {
      return depth.bits_per_sample == 16 && depth.exponent_bits == 5 &&
             (blending.mode == BlendMode::kReplace || !options_.coalescing);
    };
    output.main.keeps_nan_payloads = keeps_halves(metadata_.bit_depth, header_.blending) &&
                                     header_.IsModular() && !computes_colors_ &&
                                     !output.unpremultiply_alpha;
    for (size_t i = 0; i < std::min(output.extra.size(), NumExtraChannels()); ++i) {
      output.extra[i].keeps_nan_payloads =
          keeps_halves(metadata_.extra_channels[i].bit_depth, header_.extra_channel_blending[i]) &&
          header_.extra_channel_upsampling[i] == 1;
    }
    return output;
  }

  Status AddImageWriter(ImageWithMetadata* image) {
    VORN_REQUIRE(image != nullptr && image->metadata != nullptr);
    // An image takes no label that is grey when its metadata is not, or the reverse. That a grey
    // image is asked for in colour must not keep its frames from being saved.
    const ColorEncoding& described = image->metadata->color_encoding;
    const ColorEncoding& actual = color_.PixelEncoding();
    return Add(MakeStageWriteImage(
        image, actual.IsGray() == described.IsGray() ? actual : described, NumExtraChannels()));
  }

  FrameDecodingState& state_;
  const VornMemoryManager* memory_;
  const OutputColorInfo& color_;
  const FrameHeader& header_;
  const ImageMetadata& metadata_;
  const PipelineOptions options_;
  StagePipelineBuilder builder_;
  // For the factors 2, 4 and 8, once they are needed.
  std::array<std::shared_ptr<const Upsampler>, 3> upsamplers_;
  // Whether the stages so far leave linear light in the colour channels.
  bool is_linear_ = false;
  // Whether they filter or convert the colours.
  bool computes_colors_ = false;
};

}  // namespace

Status FrameDecodingState::BuildRenderPipeline(const FrameHeader& header, ImageWithMetadata* output,
                                               const PipelineOptions& options) {
  VORN_REQUIRE(header.headers != nullptr);
  pipeline.reset();
  if (header.CanBeReferenced()) {
    decoded_frame = ImageWithMetadata(shared.memory, &header.headers->metadata);
  }
  VORN_TRY_ASSIGN(pipeline, PipelineAssembler(*this, header, options).Assemble(output));
  return Status::Ok();
}

}  // namespace vorn
