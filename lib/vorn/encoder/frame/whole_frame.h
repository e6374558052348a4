// The path of a frame that is encoded in one piece.

#pragma once

#include "vorn/base/status.h"
#include "vorn/encoder/frame/frame_job.h"
#include "vorn/encoder/state/output_sink.h"

namespace vorn {

// Nothing reaches the sink before all of the frame exists.
Status EncodeFrameWhole(const FrameJob& job, OutputSink& sink);

}  // namespace vorn
