// Quantises one LF group of a VarDCT frame's LF image.

#pragma once

#include "vorn/base/plane.h"
#include "vorn/base/rect.h"
#include "vorn/base/status.h"
#include "vorn/frame/shared_frame_state.h"
#include "vorn/headers/chroma_subsampling.h"
#include "vorn/modular/modular_image.h"

namespace vorn {

enum class LfRounding {
  kNearest,
  // These two work in half steps and spend them on landing where the predictor points, which is
  // cheaper to code. They need all channels at full resolution.
  kTowardsWeighted,
  kTowardsGradient,
};

// Returns `blocks` of `lf` as the channels Y, X and B, with chroma from luma taken out.
ValueOrStatus<ModularImage> QuantizeLfGroup(const FloatImage& lf, const Rect& blocks,
                                            const ChromaSubsampling& subsampling,
                                            LfRounding rounding, const SharedFrameState& frame);

}  // namespace vorn
