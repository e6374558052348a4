// A small random generator with a fixed seed, for sampling that must give the same output each
// time.

#pragma once

#include <cstdint>

namespace vorn {

class Xorshift128Plus {
 public:
  uint64_t Next() {
    const uint64_t result = older_ + newer_;
    const uint64_t mixed = older_ ^ (older_ << 23);
    older_ = newer_;
    newer_ = mixed ^ newer_ ^ (mixed >> 18) ^ (newer_ >> 5);
    return result;
  }

 private:
  uint64_t older_ = 0x94D049BB133111EB;
  uint64_t newer_ = 0xBF58476D1CE4E5B9;
};

}  // namespace vorn
