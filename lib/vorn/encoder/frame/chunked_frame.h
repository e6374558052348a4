// The path of a large frame that is encoded one LF group at a time, in memory that does not grow
// with the frame.
//
// Each region's sections go to the sink as soon as they exist. The table of contents stands before
// them but is known only at the end, so room is left for it and filled last; the HF global section,
// which needs the histograms of all regions, is stored after them.

#pragma once

#include "vorn/base/status.h"
#include "vorn/encoder/frame/frame_job.h"
#include "vorn/encoder/state/output_sink.h"

namespace vorn {

// Whether the frame is large, and free of everything that needs all of it at once. `params` is
// normalised.
bool UseChunkedPath(const EncodingParams& params, const FrameEncodeInfo& info,
                    const FrameInput& input);

Status EncodeFrameChunked(const FrameJob& job, OutputSink& sink);

}  // namespace vorn
