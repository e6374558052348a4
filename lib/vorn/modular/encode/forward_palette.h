// Replaces a run of channels by indices into a palette.

#pragma once

#include <cstdint>

#include "vorn/modular/encode/sample_range.h"
#include "vorn/modular/group_header.h"
#include "vorn/modular/modular_image.h"

namespace vorn {

// Takes the most colours allowed from `transform`, and leaves there what was built. Returns false,
// with both unchanged, if the channels do not fit such a palette. A lossy palette needs three
// channels or more, of at most 24 bits.
ValueOrStatus<bool> ForwardPalette(ModularTransform& transform, ModularImage& image,
                                   const WeightedPredictorParams& weighted_params);

}  // namespace vorn
