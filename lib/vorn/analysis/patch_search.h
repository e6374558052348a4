// Finds small features that the block transforms code badly, above all repeated glyphs, and moves
// them into a reference frame from which the decoder adds them back.

#pragma once

#include <vorn/cms_interface.h>

#include "vorn/base/parallel.h"
#include "vorn/base/plane.h"
#include "vorn/base/status.h"

namespace vorn {

struct EncoderStatsRecord;
struct FrameEncoderState;

// Searches the frame's area of `image`. When it finds features, it fills the state's patch table,
// appends the reference frame to its auxiliary frames and puts that frame, as decoded, into the
// last reference slot; otherwise nothing changes. `stats` may be null.
Status FindPatches(const FloatImage& image, FrameEncoderState* state, const VornCmsInterface& cms,
                   RunnerHandle runner, EncoderStatsRecord* stats, bool is_xyb);

}  // namespace vorn
