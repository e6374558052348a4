// A growable array on the memory manager. Unlike a standard container it reports a failed
// allocation, so it is the home of every list whose length the input decides.

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "vorn/base/memory.h"
#include "vorn/base/span.h"

namespace vorn {

template <typename T>
class ManagedVector {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  // Without a manager it stays empty: growth fails until another vector is moved into it.
  ManagedVector() = default;
  explicit ManagedVector(const VornMemoryManager* memory) : memory_(memory) {}
  ManagedVector(ManagedVector&& other) noexcept : memory_(other.memory_) { Swap(other); }
  ManagedVector& operator=(ManagedVector&& other) noexcept {
    ManagedVector(std::move(other)).Swap(*this);
    return *this;
  }
  ~ManagedVector() {
    Clear();
    if (data_ != nullptr) MemoryManagerFree(memory_, data_);
  }

  static ValueOrStatus<ManagedVector> Create(const VornMemoryManager* memory, uint64_t size) {
    ManagedVector vector(memory);
    VORN_TRY(vector.Resize(size));
    return vector;
  }

  const VornMemoryManager* memory() const { return memory_; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T* begin() { return data_; }
  const T* begin() const { return data_; }
  T* end() { return data_ + size_; }
  const T* end() const { return data_ + size_; }
  T& front() { return (*this)[0]; }
  const T& front() const { return (*this)[0]; }
  T& back() { return (*this)[size_ - 1]; }
  const T& back() const { return (*this)[size_ - 1]; }

  T& operator[](size_t i) {
    VORN_ASSERT(i < size_);
    return data_[i];
  }
  const T& operator[](size_t i) const {
    VORN_ASSERT(i < size_);
    return data_[i];
  }

  // Growth is geometric, so reserving a little more each time is cheap.
  Status Reserve(uint64_t capacity) {
    return VORN_LIKELY(capacity <= capacity_) ? Status::Ok() : Grow(capacity);
  }

  // New elements are value-initialised.
  Status Resize(uint64_t size) {
    return ResizeWith(size, [](T* from, T* to) { std::uninitialized_value_construct(from, to); });
  }

  Status Resize(uint64_t size, T value) {
    return ResizeWith(size, [&](T* from, T* to) { std::uninitialized_fill(from, to, value); });
  }

  // New elements are the caller's to fill.
  Status ResizeUninitialized(uint64_t size) {
    static_assert(std::is_trivially_copyable_v<T>);
    return ResizeWith(size, [](T*, T*) {});
  }

  Status PushBack(T value) {
    if (VORN_UNLIKELY(size_ == capacity_)) VORN_TRY(Grow(uint64_t{size_} + 1));
    PushBackReserved(std::move(value));
    return Status::Ok();
  }

  // For hot loops, after Reserve.
  void PushBackReserved(T value) {
    VORN_ASSERT(size_ < capacity_);
    new (data_ + size_++) T(std::move(value));
  }

  // `values` does not lie in this vector.
  Status Append(Span<const T> values) {
    return ResizeWith(uint64_t{size_} + values.size(), [&](T* from, T*) {
      std::uninitialized_copy(values.begin(), values.end(), from);
    });
  }

  Status Assign(Span<const T> values) {
    Clear();
    return Append(values);
  }

  // These three keep the storage.
  void Truncate(size_t size) {
    VORN_ASSERT(size <= size_);
    std::destroy(data_ + size, data_ + size_);
    size_ = size;
  }
  void PopBack() { Truncate(size_ - 1); }
  void Clear() { Truncate(0); }

  // Empties the vector and gives its storage back.
  void Release() { ManagedVector(memory_).Swap(*this); }

  void Swap(ManagedVector& other) {
    std::swap(memory_, other.memory_);
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  template <typename Construct>
  Status ResizeWith(uint64_t size, const Construct& construct) {
    if (size <= size_) {
      Truncate(static_cast<size_t>(size));
      return Status::Ok();
    }
    VORN_TRY(Reserve(size));
    construct(end(), data_ + size);
    size_ = static_cast<size_t>(size);
    return Status::Ok();
  }

  VORN_NOINLINE Status Grow(uint64_t needed) {
    static_assert(alignof(T) <= alignof(std::max_align_t), "use ManagedArray");
    constexpr uint64_t kMaxSize = kMaxAllocationBytes / sizeof(T);
    constexpr uint64_t kMinSize = 4;
    VORN_ASSERT(memory_ != nullptr);
    VORN_REQUIRE(memory_ != nullptr && needed <= kMaxSize);
    const uint64_t wanted = std::max({needed, uint64_t{capacity_} * 2, kMinSize});

    ManagedVector grown(memory_);
    grown.capacity_ = static_cast<size_t>(std::min(wanted, kMaxSize));
    grown.data_ = static_cast<T*>(MemoryManagerAlloc(memory_, grown.capacity_ * sizeof(T)));
    VORN_REQUIRE(grown.data_ != nullptr);
    std::uninitialized_move(begin(), end(), grown.data_);
    grown.size_ = size_;
    Swap(grown);
    return Status::Ok();
  }

  const VornMemoryManager* memory_ = nullptr;
  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace vorn
