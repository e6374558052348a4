// The random numbers by which tree learning picks its samples. Every use starts from the same
// state, so that the same image always gives the same tree.

#pragma once

#include <cstdint>

namespace vorn {

class XorShift128Plus {
 public:
  explicit XorShift128Plus(uint64_t seed = 0) : b_(0xBF58476D1CE4E5B9 + seed) {}

  uint64_t Next() {
    const uint64_t output = a_ + b_;
    const uint64_t t = a_ ^ (a_ << 23);
    a_ = b_;
    b_ ^= t ^ (t >> 18) ^ (b_ >> 5);
    return output;
  }

 private:
  // The two multipliers of SplitMix64.
  uint64_t a_ = 0x94D049BB133111EB;
  uint64_t b_;
};

}  // namespace vorn
