// Converts a frame's float planes to the integer channels of its global Modular image.

#pragma once

#include <cstddef>

#include "vorn/base/parallel.h"
#include "vorn/base/status.h"
#include "vorn/encoder/state/encoding_params.h"
#include "vorn/encoder/state/frame_planes.h"
#include "vorn/frame/shared_frame_state.h"
#include "vorn/headers/frame_header.h"
#include "vorn/modular/modular_image.h"

namespace vorn {

// They precede the extra channels: 3, 1 for grey, or 0 in a VarDCT frame.
size_t NumModularColorChannels(const FrameHeader& header);

// Whether the colour channels hold the bit patterns of float samples.
bool StoresColorAsFloatBits(const FrameHeader& header);

// Integer samples are scaled to their bit depth, and XYB by the inverse LF factors of `frame`,
// which also gives the size. A float sample that its format cannot hold is rounded if the settings
// allow its channel any loss, and otherwise fails.
ValueOrStatus<ModularImage> ConvertToModularImage(const FrameHeader& header,
                                                  const EncodingParams& params, FramePlanes planes,
                                                  const SharedFrameState& frame,
                                                  RunnerHandle runner);

}  // namespace vorn
