// Turns the samples of one channel into tokens: each one's residual, in the context of its leaf.

#pragma once

#include <cstddef>

#include "vorn/entropy/encode/entropy_token.h"
#include "vorn/modular/group_header.h"
#include "vorn/modular/ma_tree.h"
#include "vorn/modular/modular_image.h"

namespace vorn {

// Writes one token per sample of a channel that is not empty. Every residual must be a multiple of
// its leaf's multiplier.
Status TokenizeModularChannel(const ModularImage& image, size_t channel, size_t stream_index,
                              const MaTree& coded_tree,
                              const WeightedPredictorParams& weighted_params, bool skip_fast_paths,
                              EntropyToken* tokens);

}  // namespace vorn
