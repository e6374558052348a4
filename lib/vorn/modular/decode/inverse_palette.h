// The decoder's side of the palette transform, which codes several channels as one channel of
// indices and a meta channel of colours.

#pragma once

#include "vorn/base/parallel.h"
#include "vorn/modular/group_header.h"
#include "vorn/modular/modular_image.h"

namespace vorn {

// Keeps the first channel of the run for the indices, drops the others, and puts the palette, still
// without a plane, in front of all channels.
Status UpdateChannelsForPalette(const ModularTransform& transform, ModularImage& image);

Status InversePalette(const ModularTransform& transform, ModularImage& image,
                      const WeightedPredictorParams& weighted_params, RunnerHandle runner);

}  // namespace vorn
