// The channels are numbered X, Y, B, but VarDCT codes Y first, since it predicts the others.

#pragma once

#include <cstddef>

namespace vorn {

inline constexpr size_t kChannelCodingOrder[3] = {1, 0, 2};

// The inverse: where a channel comes in that order.
constexpr size_t CodingPosition(size_t channel) { return channel < 2 ? channel ^ 1 : 2; }

}  // namespace vorn
