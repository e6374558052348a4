// The map from the contexts of an entropy code to the histograms that they share.

#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <numeric>

#include "vorn/base/managed_vector.h"

namespace vorn {

inline constexpr size_t kMaxHistograms = 256;

// One histogram index per context. With LZ77 the last context is that of the copy distances.
using ContextMap = ManagedVector<uint8_t>;

// The histogram indices by how recently they were used, for the move-to-front form of a map.
class MoveToFrontList {
 public:
  MoveToFrontList() { std::iota(values_.begin(), values_.end(), uint8_t{0}); }

  uint8_t PositionOf(uint8_t value) const {
    return static_cast<uint8_t>(std::find(values_.begin(), values_.end(), value) - values_.begin());
  }

  // Returns the value that it moved.
  uint8_t MoveByteToFront(uint8_t position) {
    const uint8_t value = values_[position];
    std::copy_backward(values_.begin(), values_.begin() + position, values_.begin() + position + 1);
    values_[0] = value;
    return value;
  }

 private:
  std::array<uint8_t, kMaxHistograms> values_;
};

}  // namespace vorn
