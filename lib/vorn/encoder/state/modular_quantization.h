// The loss in lossy Modular coding: each channel of the transformed image is rounded to multiples
// of a step, which is the coarser the finer the detail that the channel holds.

#pragma once

#include <cstdint>
#include <vector>

#include "vorn/encoder/state/encoding_params.h"
#include "vorn/headers/frame_header.h"
#include "vorn/modular/modular_image.h"

namespace vorn {

// Returns each channel's step. `image` has been through one-channel palettes, an RCT and
// `squeeze_steps` at most, and `max_value` is the nominal range of its colour samples.
std::vector<uint32_t> QuantizeModularImage(const FrameHeader& header, const EncodingParams& params,
                                           int32_t max_value, Span<const SqueezeStep> squeeze_steps,
                                           ModularImage& image);

}  // namespace vorn
