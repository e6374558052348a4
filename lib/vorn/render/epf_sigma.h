// The strength of the edge-preserving filter: a plane with one negative value, 1 / sigma, for each
// 8x8 block of the frame. It has no margins.

#pragma once

#include <cstdint>

#include "vorn/base/plane.h"
#include "vorn/base/rect.h"
#include "vorn/base/status.h"
#include "vorn/frame/vardct/transform_kind_map.h"
#include "vorn/headers/restoration_filter.h"

namespace vorn {

// The value of every block of a Modular frame.
float ModularEpfInverseSigma(const RestorationFilter& filter);

// Fills `blocks` of a VarDCT frame, which must hold whole varblocks. `quant_scale` is the
// quantizer's global scale / 65536. Fails if the filter is off.
Status ComputeEpfInverseSigma(const RestorationFilter& filter, const Rect& blocks,
                              float quant_scale, const TransformKindMap& kinds,
                              const ImagePlane<int32_t>& raw_quant_field,
                              const ImagePlane<uint8_t>& sharpness,
                              ImagePlane<float>* inverse_sigma);

}  // namespace vorn
