// Turns the quantised coefficients of a VarDCT frame, or region, into AC tokens.

#pragma once

#include "vorn/base/parallel.h"
#include "vorn/base/status.h"
#include "vorn/encoder/state/frame_encoder_state.h"
#include "vorn/headers/frame_header.h"

namespace vorn {

// Settles each pass's orders for the buckets in use. Those that an earlier region settled stay.
Status ComputeFrameCoeffOrders(FrameEncoderState& state);

// Replaces the tokens of every pass and group.
Status TokenizeFrameGroups(const FrameHeader& header, RunnerHandle runner,
                           FrameEncoderState& state);

}  // namespace vorn
