// The decoder's two uses of a transform list: before decoding it reshapes the channel list into
// what the stream holds, and afterwards it is undone. On failure the image is left half changed.

#pragma once

#include "vorn/base/parallel.h"
#include "vorn/base/status.h"
#include "vorn/modular/group_header.h"
#include "vorn/modular/modular_image.h"

namespace vorn {

// Changes shapes only: no plane is allocated. Spells out the default Squeeze steps in `transform`.
Status UpdateChannels(ModularTransform& transform, ModularImage& image);

// Leaves the image's transform list alone.
Status UndoTransform(const ModularTransform& transform, ModularImage& image,
                     const WeightedPredictorParams& weighted_params, RunnerHandle runner);

// Undoes and removes the last of the image's transforms.
Status RevertLastTransform(ModularImage& image, const WeightedPredictorParams& weighted_params,
                           RunnerHandle runner);

// Undoes and removes all of the image's transforms, the last one first.
Status RevertTransforms(ModularImage& image, const WeightedPredictorParams& weighted_params,
                        RunnerHandle runner);

}  // namespace vorn
