// A fixed number of plain elements in an aligned buffer: scratch space for vector code.

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "vorn/base/memory.h"

namespace vorn {

// Pairs an AlignedBuffer, which owns the bytes, with an element count that bounds the iterators
// and the asserted indexing. Arrays come from Create, which leaves the elements unset, or from
// CreateFilled, which builds on it; both report a failed allocation as a status. The length never
// changes afterwards except by moving another array in.
template <typename T>
class ManagedArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  ManagedArray() = default;
  ManagedArray(ManagedArray&& other) noexcept { *this = std::move(other); }
  ManagedArray& operator=(ManagedArray&& other) noexcept {
    storage_ = std::move(other.storage_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  // The elements are uninitialised. A vector may be loaded or stored at any of them.
  static ValueOrStatus<ManagedArray> Create(const VornMemoryManager* memory, uint64_t size) {
    // Dividing the limit keeps `size * sizeof(T)` below from wrapping.
    VORN_REQUIRE(size <= kMaxAllocationBytes / sizeof(T));
    ManagedArray array;
    // The extra vector keeps an access at the last element inside the buffer: ten floats get 40 +
    // 16 bytes, and a 16-byte load at element 9 ends at byte 52.
    VORN_TRY_ASSIGN(array.storage_, AllocateAligned(memory, size * sizeof(T) + SimdVectorBytes()));
    array.size_ = static_cast<size_t>(size);
    return array;
  }

  static ValueOrStatus<ManagedArray> CreateFilled(const VornMemoryManager* memory, uint64_t size,
                                                  const T& value = T()) {
    VORN_TRY_ASSIGN(ManagedArray array, Create(memory, size));
    std::fill(array.begin(), array.end(), value);
    return array;
  }

  T* data() { return storage_.data<T>(); }
  const T* data() const { return storage_.data<T>(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* begin() { return data(); }
  const T* begin() const { return data(); }
  T* end() { return data() + size_; }
  const T* end() const { return data() + size_; }

  T& operator[](size_t i) {
    VORN_ASSERT(i < size_);
    return data()[i];
  }
  const T& operator[](size_t i) const {
    VORN_ASSERT(i < size_);
    return data()[i];
  }

 private:
  AlignedBuffer storage_;
  size_t size_ = 0;
};

}  // namespace vorn
