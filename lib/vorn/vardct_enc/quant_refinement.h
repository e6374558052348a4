// Corrects the quantisation field by what coding and decoding the frame really gives.

#pragma once

#include <vorn/cms_interface.h>

#include "vorn/base/encoder_stats.h"
#include "vorn/base/parallel.h"
#include "vorn/base/plane.h"
#include "vorn/base/status.h"
#include "vorn/encoder/state/frame_encoder_state.h"
#include "vorn/headers/frame_header.h"
#include "vorn/vardct_enc/adaptive_quant.h"

namespace vorn {

// For a whole frame whose varblocks are chosen. In max-error mode it bounds the error of every
// sample. Otherwise, at the slowest tiers and given `linear` (the frame in linear sRGB), it evens
// out the perceptual distance. Either way the state gets a new global scale and raw field. `stats`
// may be null.
Status RefineQuantField(const FrameHeader& header, const FloatImage* linear, const FloatImage& xyb,
                        AdaptiveQuantField* field, FrameEncoderState* state,
                        const VornCmsInterface& cms, RunnerHandle runner,
                        EncoderStatsRecord* stats);

}  // namespace vorn
