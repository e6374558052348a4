// Shows the encoder what a decoder would make of the frame as it now stands.

#pragma once

#include "vorn/base/parallel.h"
#include "vorn/base/status.h"
#include "vorn/encoder/state/frame_encoder_state.h"
#include "vorn/frame/frame_decoding_state.h"
#include "vorn/headers/codestream_headers.h"
#include "vorn/headers/frame_header.h"
#include "vorn/headers/image_with_metadata.h"

namespace vorn {

struct TrialOptions {
  // Otherwise the pixels stay in the frame's own channels, such as XYB.
  bool undoes_color_transform = false;
  bool renders_noise = false;
};

// Renders the colour channels only, with the patches and splines that the state has.
class TrialDecoder {
 public:
  // `state` must outlive the decoder.
  TrialDecoder(const FrameHeader& header, const TrialOptions& options, FrameEncoderState* state);

  // From the state's quantised coefficients and LF image. The result lasts until the next call.
  ValueOrStatus<const ImageWithMetadata*> Decode(RunnerHandle runner);

 private:
  Status BuildPipeline();

  const FrameEncoderState& state_;
  TrialOptions options_;
  CodestreamHeaders headers_;
  FrameHeader header_;
  ImageWithMetadata image_;
  FrameDecodingState decoding_;
};

}  // namespace vorn
