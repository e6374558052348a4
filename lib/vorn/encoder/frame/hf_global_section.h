// The HF global section of a VarDCT frame: quantisation tables, and per pass the coefficient orders
// and the entropy code of the AC tokens.

#pragma once

#include "vorn/base/bit_writer.h"
#include "vorn/base/status.h"
#include "vorn/encoder/frame/frame_job.h"

namespace vorn {

// Builds each pass's code, so that the groups can be written. In a chunked frame it adds the
// histograms of the current region, as a histogram set of their own.
Status BuildAcCodes(const FrameJob& job);

// Follows BuildAcCodes; in a chunked frame, that of the last region.
Status WriteHfGlobalSection(const FrameJob& job, BitWriter& writer);

}  // namespace vorn
