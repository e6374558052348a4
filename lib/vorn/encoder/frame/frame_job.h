// What the steps of encoding one frame hand on to each other.

#pragma once

#include <vorn/cms_interface.h>

#include "vorn/base/encoder_stats.h"
#include "vorn/base/parallel.h"
#include "vorn/encoder/state/frame_encode_info.h"
#include "vorn/encoder/state/frame_encoder_state.h"
#include "vorn/encoder/state/frame_input.h"
#include "vorn/encoder/state/modular_encoder_state.h"
#include "vorn/headers/frame_header.h"

namespace vorn {

// It owns nothing: EncodeOneFrame does.
struct FrameJob {
  const EncodingParams& params() const { return state.params; }
  const ImageMetadata& metadata() const { return header.headers->metadata; }
  size_t num_passes() const { return header.passes.num_passes; }

  const FrameEncodeInfo& info;
  const FrameInput& input;
  const VornCmsInterface& cms;
  RunnerHandle runner;
  // May be null.
  EncoderStatsRecord* stats;

  FrameHeader& header;
  FrameEncoderState& state;
  ModularEncoderState& modular;
};

}  // namespace vorn
