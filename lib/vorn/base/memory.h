// Allocation through the application's memory manager.

#pragma once

#include <vorn/memory_manager.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "vorn/base/status.h"

namespace vorn {

// The limit of the 32-bit target. It holds on every target, so that all builds behave alike.
inline constexpr uint64_t kMaxAllocationBytes = UINT32_MAX;

// The width of the vectors that row code is built for.
constexpr size_t SimdVectorBytes() { return 16; }

// malloc and free.
const VornMemoryManager* DefaultMemoryManager();

// Copies `given`, which may be null, and fills in the defaults. Fails if only one of its functions
// is set.
Status InitMemoryManager(VornMemoryManager* manager, const VornMemoryManager* given);

inline void* MemoryManagerAlloc(const VornMemoryManager* manager, size_t size) {
  return manager->alloc(manager->opaque, size);
}

inline void MemoryManagerFree(const VornMemoryManager* manager, void* address) {
  manager->free(manager->opaque, address);
}

// Owns one cache-aligned, uninitialised allocation. The manager must outlive it.
class AlignedBuffer {
 public:
  static constexpr size_t kAlignment = 128;

  // Addresses this far apart share a cache set.
  static constexpr size_t kAliasWindow = 2048;

  AlignedBuffer() = default;
  AlignedBuffer(AlignedBuffer&& other) noexcept { Swap(other); }
  AlignedBuffer& operator=(AlignedBuffer&& other) noexcept {
    AlignedBuffer(std::move(other)).Swap(*this);
    return *this;
  }
  ~AlignedBuffer() {
    if (manager_ != nullptr) Free();
  }

  // Null for an empty buffer.
  template <typename T = uint8_t>
  T* data() const {
    return static_cast<T*>(aligned_);
  }

 private:
  friend ValueOrStatus<AlignedBuffer> AllocateAligned(const VornMemoryManager*, uint64_t, size_t);

  void Free();

  void Swap(AlignedBuffer& other) {
    std::swap(allocation_size_, other.allocation_size_);
    std::swap(allocation_, other.allocation_);
    std::swap(manager_, other.manager_);
    std::swap(aligned_, other.aligned_);
  }

  size_t allocation_size_ = 0;
  void* allocation_ = nullptr;
  const VornMemoryManager* manager_ = nullptr;
  void* aligned_ = nullptr;
};

// Gives `size` bytes at an aligned address, with `offset` (at most 2048) more in front of it.
// Consecutive buffers start at different places in the alias window.
ValueOrStatus<AlignedBuffer> AllocateAligned(const VornMemoryManager* manager, uint64_t size,
                                             size_t offset = 0);

}  // namespace vorn
