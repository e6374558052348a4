// Fixed MA trees, for streams whose content is known or that must be coded quickly.

#pragma once

#include <array>
#include <cstdint>

#include "vorn/base/status.h"
#include "vorn/modular/encode/encode_options.h"
#include "vorn/modular/encode/sample_range.h"
#include "vorn/modular/ma_tree.h"

namespace vorn {

// Where the weighted and the gradient tree split their property, for 8-bit samples.
inline constexpr std::array<int32_t, 33> kFixedTreeThresholds = {
    -500, -392, -255, -191, -127, -95, -63, -47, -31, -23, -15, -11, -7,  -4,  -3,  -1, 0,
    1,    3,    5,    7,    11,   15,  23,  31,  47,  63,  95,  127, 191, 255, 392, 500};

// Fewer samples get a smaller tree. The learned kind gives an empty one. A tree on thresholds whose
// property can wrap for `samples` keeps just its root, as a leaf (see PropertyCanWrap).
ValueOrStatus<MaTree> BuildPredefinedTree(const VornMemoryManager* memory, ModularTreeKind kind,
                                          uint64_t num_samples, int bit_depth,
                                          int32_t previous_channel_properties,
                                          const SampleRange& samples);

}  // namespace vorn
