// The elements that a permutation has not placed yet, for converting to and from Lehmer codes.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/integer_math.h"
#include "vorn/base/managed_vector.h"

namespace vorn {

// A Fenwick tree, so each operation takes logarithmic time.
class RemainingElements {
 public:
  // Starts with 0 to size - 1. `size` is positive.
  static ValueOrStatus<RemainingElements> Create(const VornMemoryManager* memory, size_t size) {
    RemainingElements elements;
    VORN_TRY_ASSIGN(elements.nodes_, ManagedVector<uint32_t>::Create(memory, uint64_t{size} + 1));
    for (uint32_t i = 1; i <= size; ++i) elements.nodes_[i] = LowestBit(i);
    return elements;
  }

  // How many of the remaining elements are below `element`, which may equal the size.
  uint32_t RankOf(uint32_t element) const {
    uint32_t rank = 0;
    for (uint32_t i = element; i > 0; i -= LowestBit(i)) rank += nodes_[i];
    return rank;
  }

  // `rank` is below the number of remaining elements.
  uint32_t ElementAtRank(uint32_t rank) const {
    uint32_t element = 0;
    for (uint32_t step = 1u << FloorLog2(nodes_.size()); step > 0; step >>= 1) {
      if (element + step < nodes_.size() && nodes_[element + step] <= rank) {
        element += step;
        rank -= nodes_[element];
      }
    }
    return element;
  }

  void Remove(uint32_t element) {
    for (uint32_t i = element + 1; i < nodes_.size(); i += LowestBit(i)) --nodes_[i];
  }

 private:
  static uint32_t LowestBit(uint32_t i) { return i & (0u - i); }

  // Node i counts the remaining ones among the LowestBit(i) elements below i.
  ManagedVector<uint32_t> nodes_;
};

}  // namespace vorn
