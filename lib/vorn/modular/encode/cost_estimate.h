// Quick estimates of an image's coded size in bits, for choosing between ways to code it.

#pragma once

#include "vorn/base/status.h"
#include "vorn/modular/group_header.h"
#include "vorn/modular/modular_image.h"

namespace vorn {

// Under the gradient predictor, with contexts by the spread of the neighbours.
float EstimateModularCost(const ModularImage& image);

// Under the weighted predictor, with contexts by its recent error.
ValueOrStatus<float> EstimateWeightedPredictorCost(const ModularImage& image,
                                                   const WeightedPredictorParams& params);

}  // namespace vorn
