// Turns the choices of the lossy heuristics into coded data: the quantised coefficients of every
// pass, the LF image and the AC metadata.

#pragma once

#include <vorn/cms_interface.h>

#include "vorn/base/parallel.h"
#include "vorn/base/plane.h"
#include "vorn/base/rect.h"
#include "vorn/base/status.h"

namespace vorn {

class ModularEncoderState;
struct EncoderStatsRecord;
struct FrameEncoderState;
struct FrameHeader;

// Fills the state's coefficient images from `rect` of `xyb`, and may change the raw quantisation
// field. The LF image goes into its Modular streams or, when the header says so, into an auxiliary
// frame; the state is left with the LF image that a decoder will see. `stats` may be null.
Status ComputeQuantizedCoefficients(const FrameHeader& header, const FloatImage& xyb,
                                    const Rect& rect, const VornCmsInterface& cms,
                                    RunnerHandle runner, FrameEncoderState* state,
                                    ModularEncoderState* modular, EncoderStatsRecord* stats);

// Stores the per-block choices of every LF group in their Modular streams.
Status ComputeAcMetadataImages(RunnerHandle runner, FrameEncoderState* state,
                               ModularEncoderState* modular);

}  // namespace vorn
