// Chooses the edge-preserving filter's sharpness for each block, by decoding the frame with each of
// a few values.

#pragma once

#include "vorn/base/parallel.h"
#include "vorn/base/plane.h"
#include "vorn/base/status.h"

namespace vorn {

struct EncodingParams;
struct FrameEncoderState;
struct FrameHeader;

// When false, every block gets the neutral sharpness and no original is needed.
bool SearchesEpfSharpness(const FrameHeader& header, const EncodingParams& params);

// The value between no filtering and the strongest.
void SetNeutralEpfSharpness(FrameEncoderState* state);

// Follows ComputeQuantizedCoefficients. `original` is the frame (or region) in XYB, from (0, 0), as
// it was before the lossy heuristics; it may be empty unless SearchesEpfSharpness.
Status ChooseEpfSharpness(const FrameHeader& header, FrameEncoderState* state,
                          const FloatImage& original, RunnerHandle runner);

}  // namespace vorn
