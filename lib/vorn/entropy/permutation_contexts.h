// The contexts in which the Lehmer code of a permutation is sent.

#pragma once

#include <algorithm>
#include <cstdint>

#include "vorn/base/integer_math.h"

namespace vorn {

inline constexpr uint32_t kNumPermutationContexts = 8;

// `previous` is the entry before, or the permutation's size for the number of entries.
constexpr uint32_t PermutationTokenContext(uint32_t previous) {
  return std::min(BitWidth(previous), kNumPermutationContexts - 1);
}

}  // namespace vorn
