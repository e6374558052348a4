// A thread pool that lives as long as a test.

#pragma once

#include <vorn/thread_parallel_runner.h>

#include "vorn/base/parallel.h"

namespace vorn::test {

class ThreadPool {
 public:
  explicit ThreadPool(size_t workers) : pool_(VornThreadParallelRunnerCreate(nullptr, workers)) {}
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  ~ThreadPool() { VornThreadParallelRunnerDestroy(pool_); }

  RunnerHandle runner() const { return {VornThreadParallelRunner, pool_}; }

 private:
  void* pool_;
};

}  // namespace vorn::test
