// Reads the counts of one ANS histogram.

#pragma once

#include <cstdint>
#include <vector>

#include "vorn/base/bit_reader.h"
#include "vorn/base/status.h"

namespace vorn {

// The counts add up to kAnsTotal. There are at most 258, and the last ones may be zero.
ValueOrStatus<std::vector<uint32_t>> ReadAnsCounts(BitReader& reader);

}  // namespace vorn
