// Applies the reversible transforms to a Modular image.
//
// These functions return whether the transform was applied. One that does not apply, such as an RCT
// of type 0 or a palette with too many colours, leaves the image as it was. After an error the
// image is only good for destroying.

#pragma once

#include "vorn/base/parallel.h"
#include "vorn/base/speed_tier.h"
#include "vorn/base/status.h"
#include "vorn/modular/group_header.h"
#include "vorn/modular/modular_image.h"

namespace vorn {

// Transforms the channels only. A palette's counts and predictor are updated to what was built.
ValueOrStatus<bool> ApplyForwardTransform(ModularTransform& transform, ModularImage& image,
                                          const WeightedPredictorParams& weighted_params,
                                          RunnerHandle runner);

// Also appends the transform to the image's list. RevertLastTransform takes an RCT or a palette
// back.
ValueOrStatus<bool> ApplyTransform(ModularImage& image, ModularTransform transform,
                                   const WeightedPredictorParams& weighted_params,
                                   RunnerHandle runner);

inline constexpr SpeedTier kFastestTransformTrialTier = 2;

// Up to that tier, keeps an RCT or a palette only if EstimateModularCost stays within
// `cost_before`.
ValueOrStatus<bool> TryTransform(ModularImage& image, const ModularTransform& transform,
                                 SpeedTier speed_tier,
                                 const WeightedPredictorParams& weighted_params, float cost_before,
                                 RunnerHandle runner);

}  // namespace vorn
