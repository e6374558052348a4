// Replaces a run of channels by indices into a palette.

#pragma once

#include <cstdint>

#include "vorn/modular/group_header.h"
#include "vorn/modular/modular_image.h"

namespace vorn {

struct SampleRange {
  uint64_t Size() const { return min > max ? 0 : static_cast<uint64_t>(int64_t{max} - min) + 1; }

  int32_t min = INT32_MAX;
  int32_t max = INT32_MIN;
};

SampleRange ChannelMinMax(const ModularChannel& channel);

// Takes the most colours allowed from `transform`, and leaves there what was built. Returns false,
// with both unchanged, if the channels do not fit such a palette. A lossy palette needs three
// channels or more, of at most 24 bits.
ValueOrStatus<bool> ForwardPalette(ModularTransform& transform, ModularImage& image,
                                   const WeightedPredictorParams& weighted_params);

}  // namespace vorn
