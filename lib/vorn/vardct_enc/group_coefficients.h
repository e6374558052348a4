// Transforms and quantises the varblocks of one group.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/plane.h"
#include "vorn/encoder/state/frame_encoder_state.h"
#include "vorn/vardct_enc/varblock_coefficients.h"

namespace vorn {

struct GroupScratch {
  VarblockCoefficients coefficients;
  // One channel, on its way to being split among passes.
  int32_t quantized[kCoefficientsPerTile];
};

// Writes the group's part of `lf`, of the state's coefficient images and of its raw quantisation
// field, whose values may be adjusted. No varblock is larger than a tile.
void ComputeGroupCoefficients(size_t group, const XybRegion& region, GroupScratch* scratch,
                              FrameEncoderState* state, FloatImage* lf);

}  // namespace vorn
