// A thread pool that lives as long as a test.

#pragma once

#include <vorn/thread_parallel_runner.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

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

// Starts the tasks of each run last to first, on threads of its own: the runner contract allows it,
// and it is as unlike the usual order as can be.
class BackwardThreads {
 public:
  explicit BackwardThreads(size_t num_threads) : num_threads_(num_threads) {}

  RunnerHandle runner() { return {Run, this}; }

 private:
  static int Run(void* self, void* opaque, VornRunnerInitFunction init, VornRunnerTaskFunction task,
                 uint32_t begin, uint32_t end) {
    const size_t num_threads = static_cast<BackwardThreads*>(self)->num_threads_;
    const int result = init(opaque, num_threads);
    if (result != VORN_RUNNER_OK) return result;
    std::atomic<int64_t> next{end};
    std::vector<std::thread> threads;
    for (size_t thread = 0; thread < num_threads; ++thread) {
      threads.emplace_back([&, thread] {
        for (int64_t index; (index = --next) >= int64_t{begin};) {
          task(opaque, static_cast<uint32_t>(index), thread);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    return VORN_RUNNER_OK;
  }

  const size_t num_threads_;
};

}  // namespace vorn::test
