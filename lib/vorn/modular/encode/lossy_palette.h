// A palette that approximates the image: with a few explicit colours, the implicit cubes, and
// deltas that are added to a prediction. The error of each pixel is diffused onto those that
// follow.

#pragma once

#include <optional>

#include "vorn/base/span.h"
#include "vorn/modular/group_header.h"
#include "vorn/modular/modular_image.h"

namespace vorn {

// Returns the meta channel, overwrites the first of `channels` with the indices, and sets the delta
// count and the predictor of `transform`. Gives nothing, and changes nothing, if it does not apply.
ValueOrStatus<std::optional<ModularChannel>> BuildLossyPalette(
    const VornMemoryManager* memory, int bit_depth, const WeightedPredictorParams& weighted_params,
    ModularTransform& transform, Span<ModularChannel> channels);

}  // namespace vorn
