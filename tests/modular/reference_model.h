// The Modular sample model of ISO/IEC 18181-1, as slowly and literally as possible: whole-image
// error arrays, real divisions, and a plain walk of the tree. It shares no code with the library.

#pragma once

#include <vector>

#include "vorn/entropy/encode/entropy_token.h"
#include "vorn/modular/group_header.h"
#include "vorn/modular/ma_tree.h"
#include "vorn/modular/modular_image.h"

namespace vorn::test {

// The tokens of all channels. Samples that their leaf's multiplier cannot reach are first moved to
// the nearest value toward their prediction that it can.
std::vector<EntropyToken> ReferenceTokens(ModularImage& image, const MaTree& coded_tree,
                                          const WeightedPredictorParams& params, int stream_index);

}  // namespace vorn::test
