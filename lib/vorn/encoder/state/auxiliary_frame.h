// Frames that the encoder makes up for its own use: the LF image of a frame, and the source of its
// patches. Each is encoded, queued to precede the frame, and decoded again, so that the encoder
// goes on from exactly what a decoder will have.

#pragma once

#include <vorn/cms_interface.h>

#include <cstddef>
#include <cstdint>

#include "vorn/base/bit_writer.h"
#include "vorn/base/encoder_stats.h"
#include "vorn/base/parallel.h"
#include "vorn/base/plane.h"
#include "vorn/base/status.h"
#include "vorn/encoder/state/encoding_params.h"
#include "vorn/encoder/state/frame_encode_info.h"
#include "vorn/headers/codestream_headers.h"
#include "vorn/headers/image_with_metadata.h"

namespace vorn {

struct FrameEncoderState;

// The one way up into the frame encoder, which sets it to its EncodeImageAsFrame.
using ImageFrameEncoder = Status (*)(const EncodingParams& params, const FrameEncodeInfo& info,
                                     const CodestreamHeaders& headers,
                                     const ImageWithMetadata& image, const VornCmsInterface& cms,
                                     RunnerHandle runner, BitWriter& writer,
                                     EncoderStatsRecord* stats);

// In both, the planes are already in the frame's colour transform, and extra channels are coded as
// zeros. `params` starts from EncodingParams::ForAuxiliaryFrame. `stats` may be null.

// Codes `lf` as the LF frame of level `lf_level`, from 1, and returns it as decoded.
ValueOrStatus<FloatImage> EmitLfFrame(FloatImage lf, uint32_t lf_level,
                                      const EncodingParams& params, FrameEncoderState& state,
                                      const VornCmsInterface& cms, RunnerHandle runner,
                                      EncoderStatsRecord* stats);

// Codes `image` as a frame that is only saved in `slot`, and puts it, as decoded, into that slot of
// `state`.
Status EmitReferenceFrame(FloatImage image, uint32_t slot, const EncodingParams& params,
                          FrameEncoderState& state, const VornCmsInterface& cms,
                          RunnerHandle runner, EncoderStatsRecord* stats);

}  // namespace vorn
