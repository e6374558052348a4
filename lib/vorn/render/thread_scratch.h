// A stage's working memory: an equal, separate share for each thread.

#pragma once

#include <vorn/memory_manager.h>

#include <cstddef>
#include <cstdint>

#include "vorn/base/integer_math.h"
#include "vorn/base/managed_array.h"
#include "vorn/base/status.h"

namespace vorn {

template <typename T>
class ThreadScratch {
 public:
  explicit ThreadScratch(const VornMemoryManager* memory) : memory_(memory) {}

  // Replaces what there was with `count` uninitialised elements for each thread.
  Status Reserve(size_t num_threads, uint64_t count) {
    // Whole cache lines, so that threads share none.
    const uint64_t stride = RoundUpTo(count, AlignedBuffer::kAlignment / sizeof(T));
    VORN_TRY_ASSIGN(const size_t total, CheckedMul(stride, num_threads));
    VORN_TRY_ASSIGN(elements_, ManagedArray<T>::Create(memory_, total));
    stride_ = static_cast<size_t>(stride);
    return Status::Ok();
  }

  T* ForThread(size_t thread) { return &elements_[thread * stride_]; }

 private:
  const VornMemoryManager* memory_;
  ManagedArray<T> elements_;
  size_t stride_ = 0;
};

}  // namespace vorn
