// Turns queued input into output, one entry at a time.

#pragma once

#include "vorn/encoder/encoder.h"

namespace vorn {

// Writes the oldest entry of the queue, which is not empty; before the first, the headers.
VornEncoderError EncoderProcessOneInput(VornEncoder& encoder);

}  // namespace vorn
