// The per-tile choices of a VarDCT frame: varblocks, their quantisation values, and the
// chroma-from-luma factors. Each depends on the one before, and none on another tile.

#pragma once

#include "vorn/base/parallel.h"
#include "vorn/base/status.h"
#include "vorn/encoder/state/frame_encoder_state.h"
#include "vorn/vardct_enc/adaptive_quant.h"
#include "vorn/vardct_enc/varblock_coefficients.h"

namespace vorn {

// Fills the state's transform kinds, raw quantisation field and chroma-from-luma factors, and makes
// `quant_field` uniform over each varblock. The state's global scale and tables are final, and it
// has its pixel mask unless the speed tier is too fast for a search.
Status RunTransformTiles(const XybRegion& region, RunnerHandle runner,
                         AdaptiveQuantField* quant_field, FrameEncoderState* state);

}  // namespace vorn
