// What the encoder knows about the frame that it is working on, or about one region of it.

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/base/bit_writer.h"
#include "vorn/base/plane.h"
#include "vorn/encoder/state/auxiliary_frame.h"
#include "vorn/encoder/state/encoding_params.h"
#include "vorn/encoder/state/progressive_passes.h"
#include "vorn/entropy/context_map.h"
#include "vorn/entropy/encode/built_entropy_code.h"
#include "vorn/entropy/encode/entropy_token.h"
#include "vorn/frame/shared_frame_state.h"
#include "vorn/frame/vardct/coefficient_image.h"

namespace vorn {

// The AC tokens of one pass, and the code that they are written with.
struct PassTokenSet {
  // Per group.
  std::vector<TokenStream> tokens;
  // In a chunked frame it gathers the histograms of all regions.
  BuiltEntropyCode code;
  ContextMap context_map;
};

// A chunked frame keeps one state throughout. The sizes and planes are then those of the current
// region, while tables, quantiser, block contexts and orders carry over from the first.
struct FrameEncoderState : SharedFrameState {
  explicit FrameEncoderState(const VornMemoryManager* manager) : SharedFrameState(manager) {}

  EncodingParams params;
  ProgressivePassList passes;

  // The state holds LF group `region_lf_group` of a chunked frame, and nothing else.
  bool streaming_region = false;
  size_t region_lf_group = 0;
  // The frame-wide choices are made now: always in a whole frame, else in the first region.
  bool writes_global_sections = true;

  // How much finer X and B are quantised than their matrices say.
  float x_matrix_factor = 1.0f;
  float b_matrix_factor = 1.0f;
  // Per pixel, how visible an error is there.
  FloatPlane pixel_mask_field;

  // One per pass, each.
  std::vector<CoefficientImage32> pass_coefficients;
  std::vector<PassTokenSet> pass_tokens;
  // The buckets whose coefficient orders the pass sends.
  std::vector<uint32_t> used_orders;
  // The buckets whose orders are settled.
  uint32_t computed_orders = 0;

  // Complete frames that precede this one in the codestream, and the means to make them.
  std::vector<BitWriter> aux_frames;
  ImageFrameEncoder encode_image = nullptr;
};

}  // namespace vorn
