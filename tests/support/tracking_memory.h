// A memory manager that counts, poisons and, on request, fails.

#pragma once

#include <vorn/memory_manager.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace vorn::test {

class TrackingMemory {
 public:
  // Allocations fail once the live bytes would exceed `cap`.
  explicit TrackingMemory(size_t cap = SIZE_MAX) : cap_(cap) {}
  TrackingMemory(const TrackingMemory&) = delete;
  TrackingMemory& operator=(const TrackingMemory&) = delete;

  const VornMemoryManager* manager() const { return &manager_; }

  // Fails the call with this number, counting from 0.
  void FailCall(size_t number) { failing_call_ = number; }

  // What new blocks are filled with. A result that depends on it has read uninitialised memory.
  void SetFill(uint8_t byte) { fill_ = byte; }

  size_t calls() const { return calls_; }
  size_t refusals() const { return refusals_; }
  size_t live_blocks() const { return sizes_.size(); }
  size_t peak_bytes() const { return peak_bytes_; }

 private:
  void* Alloc(size_t size) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const bool refuse = calls_++ == failing_call_ || size > cap_ - live_bytes_;
    void* const block = refuse ? nullptr : std::malloc(size);
    if (block == nullptr) {
      ++refusals_;
      return nullptr;
    }
    sizes_[block] = size;
    live_bytes_ += size;
    peak_bytes_ = std::max(peak_bytes_, live_bytes_);
    return std::memset(block, fill_, size);
  }

  void Free(void* block) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = sizes_.find(block);
    if (found == sizes_.end()) std::abort();
    live_bytes_ -= found->second;
    sizes_.erase(found);
    std::free(block);
  }

  const VornMemoryManager manager_ = {
      this, [](void* self, size_t size) { return static_cast<TrackingMemory*>(self)->Alloc(size); },
      [](void* self, void* block) { static_cast<TrackingMemory*>(self)->Free(block); }};
  const size_t cap_;
  size_t failing_call_ = SIZE_MAX;
  uint8_t fill_ = 0xFF;

  std::mutex mutex_;
  std::unordered_map<void*, size_t> sizes_;
  size_t calls_ = 0;
  size_t refusals_ = 0;
  size_t live_bytes_ = 0;
  size_t peak_bytes_ = 0;
};

}  // namespace vorn::test
