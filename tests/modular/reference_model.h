// The Modular sample model of ISO/IEC 18181-1, as slowly and literally as possible: whole-image
// error arrays, real divisions, and a plain walk of the tree. It shares no code with the library.

#pragma once

#include <vector>

#include "vorn/entropy/encode/entropy_token.h"
#include "vorn/modular/group_header.h"
#include "vorn/modular/ma_tree.h"
#include "vorn/modular/modular_image.h"

namespace vorn::test {

// How a walk compares a property with a split value.
enum class PropertyWidth {
  // Wrapped to 32 bits, as the format has it.
  k32Bits,
  // Formed in 64 bits, as a decoder might that forms it as it forms the predictions.
  k64Bits,
};

// The tokens of all channels. Samples that their leaf's multiplier cannot reach are first moved to
// the nearest value toward their prediction that it can.
std::vector<EntropyToken> ReferenceTokens(ModularImage& image, const MaTree& coded_tree,
                                          const WeightedPredictorParams& params, int stream_index,
                                          PropertyWidth width = PropertyWidth::k32Bits);

}  // namespace vorn::test
