/*
 * Renders the encoder's stored coefficients through the decoder's own pipeline. The constructor
 * derives private headers from the frame's, and Decode builds the pipeline on first use, then
 * renders into the same image each time.
 */
#include "vorn/vardct_enc/trial_decoder.h"

#include "vorn/frame/stored_frame_rendering.h"

namespace vorn {

TrialDecoder::TrialDecoder(const FrameHeader& header, const TrialOptions& options,
                           FrameEncoderState* state)
    : state_(*state),
      options_(options),
      headers_(*header.headers),
      header_(header),
      image_(state->memory, &headers_.metadata),
      decoding_(*state) {
  headers_.metadata.extra_channels.clear();
  // The copied frame header still points to the caller's headers, so it is redirected to the
  // trimmed copy, whose metadata `image_` also refers to.
  header_.headers = &headers_;
  header_.extra_channel_upsampling.clear();
  header_.extra_channel_blending.clear();
  // A last frame is not saved for reference.
  header_.is_last = true;
  header_.SetFlag(FrameFlag::kPatches, !state->patches.empty());
  header_.SetFlag(FrameFlag::kSplines, !state->splines.empty());
  if (!options.undoes_color_transform) header_.color_transform = ColorTransform::kNone;
}

ValueOrStatus<const ImageWithMetadata*> TrialDecoder::Decode(RunnerHandle runner) {
  // Later calls reuse the pipeline, so the header flags and options stay as they were at
  // construction.
  if (decoding_.pipeline == nullptr) VORN_TRY(BuildPipeline());
  VORN_TRY(RenderFrameFromStoredCoefficients(header_, state_.pass_coefficients, runner, decoding_));
  return &image_;
}

Status TrialDecoder::BuildPipeline() {
  VORN_TRY(decoding_.output_color.InitFromMetadata(headers_));
  VORN_TRY(decoding_.InitForFrame(header_));
  PipelineOptions pipeline_options;
  pipeline_options.render_noise = options_.renders_noise;
  return decoding_.BuildRenderPipeline(header_, &image_, pipeline_options);
}

}  // namespace vorn
