// A parallel runner without threads that is as awkward as its contract allows, and fails on
// request.

#pragma once

#include <vorn/parallel_runner.h>

#include <cstddef>
#include <cstdint>

#include "vorn/base/parallel.h"

namespace vorn::test {

// Runs the tasks last to first, and hands out the thread ids in turn.
class SerialRunner {
 public:
  explicit SerialRunner(size_t num_threads = 3) : num_threads_(num_threads) {}
  SerialRunner(const SerialRunner&) = delete;
  SerialRunner& operator=(const SerialRunner&) = delete;

  RunnerHandle runner() {
    return {[](void* self, auto... run) { return static_cast<SerialRunner*>(self)->Run(run...); },
            this};
  }

  // Fails the run with this number, counting from 0, before its init.
  void FailRun(size_t number) { failing_run_ = number; }

  // Fails every run, half done, once this many more tasks have been run.
  void LimitTasks(size_t count) { tasks_left_ = count; }

  size_t runs() const { return runs_; }
  bool has_failed() const { return has_failed_; }

 private:
  int Run(void* opaque, VornRunnerInitFunction init, VornRunnerTaskFunction task, uint32_t begin,
          uint32_t end) {
    if (runs_++ == failing_run_) return Fail();
    const int result = init(opaque, num_threads_);
    if (result != VORN_RUNNER_OK) return result;
    for (uint32_t index = end; index-- > begin; --tasks_left_) {
      if (tasks_left_ == 0) return Fail();
      task(opaque, index, index % num_threads_);
    }
    return VORN_RUNNER_OK;
  }

  int Fail() {
    has_failed_ = true;
    return VORN_RUNNER_FAILED;
  }

  const size_t num_threads_;
  size_t failing_run_ = SIZE_MAX;
  size_t tasks_left_ = SIZE_MAX;
  size_t runs_ = 0;
  bool has_failed_ = false;
};

}  // namespace vorn::test
