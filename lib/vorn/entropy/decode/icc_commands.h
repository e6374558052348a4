// Runs the commands of a decoded ICC stream, which gives the profile.

#pragma once

#include <cstddef>

#include "vorn/base/padded_bytes.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"

namespace vorn {

// The two sizes that open a stream lie within this many bytes.
inline constexpr size_t kIccPreambleSize = 22;

// Judges the sizes from the first kIccPreambleSize bytes, before the rest is decoded.
Status IccCheckPreamble(ByteSpan preamble, size_t encoded_size);

ValueOrStatus<PaddedBytes> ReverseIccPrediction(const VornMemoryManager* memory, ByteSpan stream);

}  // namespace vorn
