// Fetches a rectangle of a frame's input as float planes.

#pragma once

#include <vorn/memory_manager.h>

#include "vorn/base/parallel.h"
#include "vorn/base/rect.h"
#include "vorn/base/status.h"
#include "vorn/encoder/state/frame_encode_info.h"
#include "vorn/encoder/state/frame_input.h"
#include "vorn/encoder/state/frame_planes.h"
#include "vorn/headers/image_metadata.h"

namespace vorn {

// The planes have the size of `rect`; those of the colour have room to be padded to whole blocks.
// Grey fills all three, and a JPEG input leaves them empty.
ValueOrStatus<FramePlanes> LoadFramePlanes(const VornMemoryManager* memory, const FrameInput& input,
                                           const Rect& rect, const FrameEncodeInfo& info,
                                           const ImageMetadata& metadata, RunnerHandle runner);

}  // namespace vorn
