// Writes the sections of a frame, or of one region of a chunked frame, from its finished state.

#pragma once

#include <vector>

#include "vorn/base/bit_writer.h"
#include "vorn/base/status.h"
#include "vorn/encoder/frame/frame_job.h"
#include "vorn/frame/frame_toc.h"

namespace vorn {

// A region is laid out like a frame of its size, but never as a single section.
SectionLayout LayoutOfSections(const FrameJob& job);

// Returns whole bytes, in the order of LayoutOfSections. A region's HF global section stays empty,
// and so does its LF global section unless it is the first.
ValueOrStatus<std::vector<BitWriter>> WriteFrameSections(const FrameJob& job);

}  // namespace vorn
