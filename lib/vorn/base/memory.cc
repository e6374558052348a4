/*
 * Supplies the default memory manager, completes one given by the application, and carves aligned
 * buffers out of what a manager returns. AllocateAligned asks for a whole alias window more than
 * needed, then moves the start forward to a slot that changes with each call. The buffer keeps the
 * original address, since that is what Free must hand back.
 */
#include "vorn/base/memory.h"

#include <atomic>
#include <cstdlib>

// Its macros do nothing unless the address sanitizer is on.
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

namespace vorn {
namespace {

void* DefaultAlloc(void* /*opaque*/, size_t size) { return std::malloc(size); }
void DefaultFree(void* /*opaque*/, void* address) { std::free(address); }

constexpr VornMemoryManager kDefaultManager = {nullptr, DefaultAlloc, DefaultFree};

size_t NextSlot() {
  // Shared by all threads; relaxed order is enough because the count only spreads addresses and
  // guards no data.
  static std::atomic<uint32_t> allocations{0};
  constexpr size_t kSlots = AlignedBuffer::kAliasWindow / AlignedBuffer::kAlignment;
  return allocations.fetch_add(1, std::memory_order_relaxed) % kSlots;
}

}  // namespace

const VornMemoryManager* DefaultMemoryManager() { return &kDefaultManager; }

Status InitMemoryManager(VornMemoryManager* manager, const VornMemoryManager* given) {
  *manager = given != nullptr ? *given : VornMemoryManager{};
  // Both or neither: a mixed pair would free memory with a function that doesn't match its
  // allocator.
  VORN_REQUIRE((manager->alloc == nullptr) == (manager->free == nullptr));
  if (manager->alloc == nullptr) {
    manager->alloc = DefaultAlloc;
    manager->free = DefaultFree;
  }
  return Status::Ok();
}

ValueOrStatus<AlignedBuffer> AllocateAligned(const VornMemoryManager* manager, uint64_t size,
                                             size_t offset) {
  constexpr size_t kWindow = AlignedBuffer::kAliasWindow;
  VORN_REQUIRE(manager != nullptr && offset <= kWindow);
  // The offset check above keeps this subtraction from going below zero, and the total then fits a
  // 32-bit size_t.
  VORN_REQUIRE(size <= kMaxAllocationBytes - offset - kWindow);
  const size_t usable_size = static_cast<size_t>(size) + offset;
  void* const allocation = MemoryManagerAlloc(manager, usable_size + kWindow);
  VORN_REQUIRE(allocation != nullptr);

  uint8_t* const start = static_cast<uint8_t*>(allocation) + offset;
  const size_t slot_offset = NextSlot() * AlignedBuffer::kAlignment;
  AlignedBuffer buffer;
  buffer.allocation_size_ = usable_size + kWindow;
  buffer.allocation_ = allocation;
  buffer.manager_ = manager;
  // The unsigned difference may wrap harmlessly, as 2048 divides the range of the type. With slot
  // offset 384 and a start at 400 modulo 2048, the shift is 2032, which lands on 384. A shift
  // stays below kWindow, so the slack covers it.
  buffer.aligned_ = start + (slot_offset - reinterpret_cast<uintptr_t>(start)) % kWindow;

  // The slack for alignment would otherwise hide overruns.
  ASAN_POISON_MEMORY_REGION(allocation, buffer.allocation_size_);
  ASAN_UNPOISON_MEMORY_REGION(buffer.data() - offset, usable_size);
  return buffer;
}

void AlignedBuffer::Free() {
  ASAN_UNPOISON_MEMORY_REGION(allocation_, allocation_size_);
  MemoryManagerFree(manager_, allocation_);
}

}  // namespace vorn
