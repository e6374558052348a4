// The choices that shape a VarDCT frame, or one region of a chunked frame: features, quantisation
// field and matrices, block transforms, chroma from luma and block contexts.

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

// `rect` is the region within `xyb`, in whole blocks. Splines and patches are taken out of its
// pixels, and they are sharpened when the header asks for smoothing. `linear`, the same image in
// linear sRGB, enables the refinement against the perceptual metric; it and `stats` may be null.
Status RunLossyHeuristics(const FrameHeader& header, FrameEncoderState* state,
                          ModularEncoderState* modular, const FloatImage* linear, FloatImage* xyb,
                          const Rect& rect, const VornCmsInterface& cms, RunnerHandle runner,
                          EncoderStatsRecord* stats);

}  // namespace vorn
