// Everything between a frame's header and the assembly of its bytes.

#pragma once

#include <vector>

#include "vorn/base/bit_writer.h"
#include "vorn/base/rect.h"
#include "vorn/base/status.h"
#include "vorn/encoder/frame/frame_job.h"

namespace vorn {

// Encodes `region` of the input, which is all of it unless the state says that the frame is
// chunked, and returns its sections as WriteFrameSections does. Completes the header.
ValueOrStatus<std::vector<BitWriter>> EncodeFrameCore(const FrameJob& job, const Rect& region);

}  // namespace vorn
