// The highest lossless effort: encodes the frame under some two dozen settings to find the best.

#pragma once

#include <cstdint>

#include "vorn/base/function_ref.h"
#include "vorn/base/parallel.h"
#include "vorn/base/status.h"
#include "vorn/encoder/state/encoding_params.h"

namespace vorn {

// Returns the size of the frame under these settings. Called from several threads at once.
using FrameTrial = FunctionRef<ValueOrStatus<uint64_t>(const EncodingParams&)>;

// Returns the variation of `params` that gave the smallest frame; of equals, the first tried.
ValueOrStatus<EncodingParams> FindSmallestLosslessParams(const EncodingParams& params,
                                                         RunnerHandle runner, FrameTrial trial);

}  // namespace vorn
