// Chooses how much finer than their matrices say the X and B channels of an XYB frame are
// quantised.

#pragma once

#include "vorn/base/plane.h"
#include "vorn/base/rect.h"
#include "vorn/encoder/state/encoding_params.h"
#include "vorn/headers/frame_header.h"

namespace vorn {

// Sets the header's two scales. They rise with the distance, and when `rect` of `xyb` has sharp
// colour edges.
void ChooseQuantMatrixScales(const EncodingParams& params, const FloatImage& xyb, const Rect& rect,
                             FrameHeader& header);

}  // namespace vorn
