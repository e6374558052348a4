// The orders, other than the natural one, in which a frame's sections are stored. Each function
// returns the permutation for the table of contents: per section, its position in the stream.

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/base/status.h"
#include "vorn/headers/frame_sizes.h"

namespace vorn {

// Within each pass, the groups spiral outward from the one that holds the centre, so that a partial
// file shows that part first. -1 is the middle of the frame. Fails for a centre outside it.
ValueOrStatus<std::vector<uint32_t>> CenterFirstPermutation(const FrameSizes& sizes,
                                                            size_t num_passes, int32_t center_x,
                                                            int32_t center_y);

// As a chunked frame is made: LF global, then each LF group followed by all passes of its groups,
// and HF global last.
std::vector<uint32_t> RegionByRegionPermutation(const FrameSizes& sizes, size_t num_passes);

}  // namespace vorn
