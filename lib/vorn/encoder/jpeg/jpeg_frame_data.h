// Makes a VarDCT frame's data from the coefficients of a JPEG file, without loss.

#pragma once

#include "vorn/base/parallel.h"
#include "vorn/base/status.h"
#include "vorn/headers/frame_header.h"
#include "vorn/headers/jpeg_reconstruction_data.h"

namespace vorn {

class ModularEncoderState;
struct FrameEncoderState;

// Takes the place of the lossy heuristics and of quantisation: fills the quantisation tables, the
// chroma-from-luma map, the block contexts and every pass's coefficients of `state`, and stores the
// LF groups' streams in `modular`.
Status ComputeJpegFrameData(const JpegReconstructionData& jpeg, const FrameHeader& header,
                            RunnerHandle runner, ModularEncoderState& modular,
                            FrameEncoderState& state);

}  // namespace vorn
