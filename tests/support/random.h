// Reproducible random numbers, the same on every target and standard library.

#pragma once

#include <cstdint>

namespace vorn::test {

class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}

  // SplitMix64.
  uint64_t Bits() {
    uint64_t z = state_ += 0x9E3779B97F4A7C15;
    z = (z ^ z >> 30) * 0xBF58476D1CE4E5B9;
    z = (z ^ z >> 27) * 0x94D049BB133111EB;
    return z ^ z >> 31;
  }

  uint32_t Below(uint64_t bound) { return static_cast<uint32_t>(Bits() % bound); }
  bool OneIn(uint32_t n) { return Below(n) == 0; }

  // Both ends included.
  int32_t Int(int64_t low, int64_t high) {
    return static_cast<int32_t>(low + Below(static_cast<uint64_t>(high - low + 1)));
  }

  float Float(float low, float high) {
    return low + (high - low) * (static_cast<float>(Bits() >> 40) / (1 << 24));
  }

 private:
  uint64_t state_;
};

}  // namespace vorn::test
