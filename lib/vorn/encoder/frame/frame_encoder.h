// Turns one frame's pixels, or JPEG coefficients, into one frame of the codestream.

#pragma once

#include <vorn/cms_interface.h>
#include <vorn/memory_manager.h>

#include "vorn/base/bit_writer.h"
#include "vorn/base/encoder_stats.h"
#include "vorn/base/parallel.h"
#include "vorn/base/status.h"
#include "vorn/encoder/state/encoding_params.h"
#include "vorn/encoder/state/frame_encode_info.h"
#include "vorn/encoder/state/frame_input.h"
#include "vorn/encoder/state/output_sink.h"
#include "vorn/headers/codestream_headers.h"
#include "vorn/headers/image_with_metadata.h"

namespace vorn {

// What a frame leaves behind in a decoder, other than what the application asked for.
struct FrameEffects {
  bool fills_patch_slot = false;
};

// Writes the frame, after any auxiliary frames that it needs, and leaves the sink's position at its
// end. After a failure the sink may hold a part of it. `stats` may be null.
ValueOrStatus<FrameEffects> EncodeOneFrame(const VornMemoryManager* memory, EncodingParams params,
                                           const FrameEncodeInfo& info,
                                           const CodestreamHeaders& headers,
                                           const FrameInput& input, const VornCmsInterface& cms,
                                           RunnerHandle runner, OutputSink& sink,
                                           EncoderStatsRecord* stats);

// The same for planes in memory. `writer` stands at a byte boundary.
Status EncodeImageAsFrame(const EncodingParams& params, const FrameEncodeInfo& info,
                          const CodestreamHeaders& headers, const ImageWithMetadata& image,
                          const VornCmsInterface& cms, RunnerHandle runner, BitWriter& writer,
                          EncoderStatsRecord* stats);

}  // namespace vorn
