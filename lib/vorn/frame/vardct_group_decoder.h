// Reconstructs the colour channels of one group of a VarDCT frame.

#pragma once

#include <cstddef>

#include "vorn/base/bit_reader.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"
#include "vorn/frame/frame_decoding_state.h"
#include "vorn/frame/group_decode_cache.h"
#include "vorn/frame/vardct/coefficient_image.h"
#include "vorn/headers/frame_header.h"
#include "vorn/render/stage_pipeline.h"

namespace vorn {

class JpegFrameOutput;

// The sections of consecutive passes of one group.
struct PassRun {
  size_t end_pass() const { return first_pass + readers.size(); }

  size_t first_pass = 0;
  Span<BitReader* const> readers;
};

// Where a group goes. With neither, its passes are only kept for later.
struct GroupDestination {
  const PipelineGroupInput* pixels = nullptr;
  const JpegFrameOutput* jpeg = nullptr;
};

// Adds the passes of `run` to those before it, and hands the sum to the destination. With no
// passes at all, the pixels are the enlarged LF image.
Status DecodeVarDctGroup(const FrameHeader& header, size_t group, const PassRun& run,
                         const GroupDestination& destination, FrameDecodingState& state,
                         GroupDecodeCache& cache);

// The same pixels, from one coefficient image per pass.
Status DecodeGroupFromStoredCoefficients(const FrameHeader& header, size_t group,
                                         Span<const CoefficientImage32> passes,
                                         const PipelineGroupInput& input,
                                         const FrameDecodingState& state, GroupDecodeCache& cache);

}  // namespace vorn
