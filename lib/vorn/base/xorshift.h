// The xorshift128+ random generator.

#pragma once

#include <cstdint>

#include "vorn/base/compiler.h"

namespace vorn {

// Advances the state and returns 64 random bits. `Word` is uint64_t, or a vector of them.
template <typename Word>
VORN_INLINE Word StepXorshift128Plus(Word& older, Word& newer) {
  const Word result = older + newer;
  const Word mixed = older ^ (older << 23);
  older = newer;
  newer = mixed ^ newer ^ (mixed >> 18) ^ (newer >> 5);
  return result;
}

// For sampling that must give the same output each time.
class FixedSeedRandom {
 public:
  uint64_t Next() { return StepXorshift128Plus(older_, newer_); }

 private:
  uint64_t older_ = 0x94D049BB133111EB;
  uint64_t newer_ = 0xBF58476D1CE4E5B9;
};

}  // namespace vorn
