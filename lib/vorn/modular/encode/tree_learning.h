// Grows an MA tree greedily, from the root down: a leaf is split as long as that saves enough bits.

#pragma once

#include <cstdint>

#include "vorn/base/span.h"
#include "vorn/modular/encode/encode_options.h"
#include "vorn/modular/encode/multiplier_region.h"
#include "vorn/modular/encode/tree_samples.h"
#include "vorn/modular/ma_tree.h"

namespace vorn {

// The samples stand for `population` others, and come from the channels and streams of `box`. They
// are reordered. The tree is first split along the borders of `regions`, and leaves inside one get
// its multiplier.
ValueOrStatus<MaTree> LearnMaTree(TreeLearningSamples& samples, uint64_t population,
                                  const ModularEncodeOptions& options, const StaticPropertyBox& box,
                                  Span<const MultiplierRegion> regions);

}  // namespace vorn
