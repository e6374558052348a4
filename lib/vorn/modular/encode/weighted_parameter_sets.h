// The settings of the weighted predictor that the encoder chooses from.

#pragma once

#include <cstdint>

#include "vorn/modular/group_header.h"

namespace vorn {

inline constexpr int32_t kNumWeightedParameterSets = 5;

// Set 0 is the default. A number out of range gives the last set.
WeightedPredictorParams WeightedParameterSet(int32_t set);

}  // namespace vorn
