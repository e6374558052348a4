// Chooses which blocks share their contexts for the HF coefficients.

#pragma once

#include "vorn/base/plane.h"
#include "vorn/encoder/state/encoding_params.h"
#include "vorn/frame/vardct/block_context_map.h"
#include "vorn/frame/vardct/transform_kind_map.h"

namespace vorn {

// Small frames keep the map that they have. Larger ones split the quantisation values at their
// median, and get as many contexts as their size can pay for.
void ChooseBlockContextMap(const EncodingParams& params, const Int32Plane& raw_quant,
                           const TransformKindMap& kinds, BlockContextMap* map);

}  // namespace vorn
