// The masking model: quantisation is fine where the eye would notice errors, and coarse where
// texture hides them.

#pragma once

#include "vorn/base/parallel.h"
#include "vorn/base/plane.h"
#include "vorn/base/rect.h"
#include "vorn/base/status.h"
#include "vorn/frame/vardct/transform_kind_map.h"

namespace vorn {

// One value per block; larger means finer quantisation.
using AdaptiveQuantField = FloatPlane;

// One value per pixel: the weight of an error there.
using PixelMaskField = FloatPlane;

struct MaskingFields {
  AdaptiveQuantField quant;
  PixelMaskField pixel_mask;
};

// The counterpart of the field's values for the LF image.
float InitialLfQuant(float distance);

// Both fields cover `rect`, which lies on the block grid. Pixels around it are looked at too.
ValueOrStatus<MaskingFields> ComputeInitialQuantField(float distance, const FloatImage& xyb,
                                                      const Rect& rect, RunnerHandle runner);

// Gives all blocks of each varblock that starts in `blocks` one value: their maximum at short
// distances, moving to their mean at long ones.
Status AdjustQuantFieldToVarblocks(const TransformKindMap& kinds, const Rect& blocks,
                                   float distance, AdaptiveQuantField* field);

}  // namespace vorn
