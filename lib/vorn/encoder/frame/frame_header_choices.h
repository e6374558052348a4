// Settles the automatic choices that a frame header records.

#pragma once

#include "vorn/base/status.h"
#include "vorn/encoder/state/encoding_params.h"
#include "vorn/encoder/state/frame_encode_info.h"
#include "vorn/encoder/state/frame_input.h"
#include "vorn/encoder/state/progressive_passes.h"
#include "vorn/headers/codestream_headers.h"
#include "vorn/headers/frame_header.h"

namespace vorn {

// `params` is normalised. What depends on the pixels is left for later: the two matrix scales, and
// the flags of noise, patches and splines.
ValueOrStatus<FrameHeader> MakeFrameHeader(const CodestreamHeaders& headers,
                                           const EncodingParams& params,
                                           const ProgressivePassList& passes,
                                           const FrameEncodeInfo& info, const FrameInput& input);

}  // namespace vorn
