// The growable byte buffer of the codec.

#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "vorn/base/memory.h"
#include "vorn/base/span.h"

namespace vorn {

// Keeps spare bytes after its capacity, so that a 64-bit word may be stored at any byte up to
// index capacity().
class PaddedBytes {
 public:
  using value_type = uint8_t;
  using iterator = uint8_t*;
  using const_iterator = const uint8_t*;

  // Without a manager it stays empty: growth fails until another buffer is moved into it.
  PaddedBytes() = default;
  explicit PaddedBytes(const VornMemoryManager* memory) : memory_(memory) {}
  PaddedBytes(PaddedBytes&& other) noexcept { *this = std::move(other); }
  PaddedBytes& operator=(PaddedBytes&& other) noexcept {
    memory_ = other.memory_;
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    storage_ = std::move(other.storage_);
    return *this;
  }

  const VornMemoryManager* memory() const { return memory_; }
  uint8_t* data() { return storage_.data(); }
  const uint8_t* data() const { return storage_.data(); }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  uint8_t* begin() { return data(); }
  const uint8_t* begin() const { return data(); }
  uint8_t* end() { return data() + size_; }
  const uint8_t* end() const { return data() + size_; }

  uint8_t& operator[](size_t i) {
    VORN_ASSERT(i < size_);
    return data()[i];
  }
  const uint8_t& operator[](size_t i) const {
    VORN_ASSERT(i < size_);
    return data()[i];
  }

  // On failure the buffer is left as it was. New storage has a 0 at index size().
  Status Reserve(uint64_t capacity) {
    return capacity <= capacity_ ? Status::Ok() : Grow(capacity);
  }

  // New bytes are the caller's to fill.
  Status Resize(uint64_t size) {
    VORN_TRY(Reserve(size));
    size_ = static_cast<size_t>(size);
    return Status::Ok();
  }

  Status PushBack(uint8_t byte) {
    VORN_TRY(Reserve(uint64_t{size_} + 1));
    data()[size_++] = byte;
    return Status::Ok();
  }

  // `bytes` does not lie in this buffer.
  Status Append(ByteSpan bytes);

  void Truncate(size_t size) {
    VORN_ASSERT(size <= size_);
    size_ = size;
  }
  void Clear() { size_ = 0; }

 private:
  Status Grow(uint64_t needed);

  const VornMemoryManager* memory_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  AlignedBuffer storage_;
};

// `size` bytes for the caller to fill.
ValueOrStatus<PaddedBytes> CreatePaddedBytes(const VornMemoryManager* memory, uint64_t size);

}  // namespace vorn
