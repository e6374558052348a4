// Lets the encoder see a VarDCT frame exactly as a decoder will, without writing it first.

#pragma once

#include "vorn/base/parallel.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"
#include "vorn/frame/frame_decoding_state.h"
#include "vorn/frame/vardct/coefficient_image.h"
#include "vorn/headers/frame_header.h"

namespace vorn {

// Sends the frame through the pipeline of `state`, given one coefficient image per pass: computes
// the EPF strengths, reconstructs every group, fills the extra channels with zeros, and adds noise
// if the pipeline was built with it. May be repeated, for instance with other EPF sharpness values.
//
// The caller has initialised `state.output_color`, and called InitForFrame and BuildRenderPipeline.
// The quantisation tables of the kinds in use are computed.
Status RenderFrameFromStoredCoefficients(const FrameHeader& header,
                                         Span<const CoefficientImage32> passes, RunnerHandle runner,
                                         FrameDecodingState& state);

}  // namespace vorn
