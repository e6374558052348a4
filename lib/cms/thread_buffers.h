// One float buffer per thread, in one allocation, no two of them sharing a cache line.

#pragma once

#include <cstddef>
#include <memory>

#include "vorn/base/status.h"

namespace vorn {

class ThreadBuffers {
 public:
  // Fails when the size overflows or there is no memory.
  Status Allocate(size_t num_threads, size_t pixels_per_thread, size_t num_channels);

  float* Get(size_t thread) const { return first_ + thread * stride_; }

 private:
  std::unique_ptr<float[]> storage_;
  float* first_ = nullptr;
  size_t stride_ = 0;
};

}  // namespace vorn
