// The parallel-for through which all parallel work reaches the application's runner.

#pragma once

#include <vorn/parallel_runner.h>

#include <cstddef>
#include <cstdint>

#include "vorn/base/function_ref.h"
#include "vorn/base/status.h"

namespace vorn {

// The application's runner. The default value runs everything on the calling thread.
struct RunnerHandle {
  VornParallelRunner run = nullptr;
  void* opaque = nullptr;
};

// The init of jobs that keep nothing per thread.
inline constexpr auto NoopThreadInit = [](size_t /*num_threads*/) { return Status::Ok(); };

// Calls init(number of threads), then task(index, thread id) for every index below `count`; does
// nothing if that is 0. After a failure no further task starts, and the result is an error.
// Runs do not nest: a task passes RunnerHandle() to whatever it calls.
Status RunParallel(RunnerHandle runner, size_t count, FunctionRef<Status(size_t)> init,
                   FunctionRef<Status(uint32_t, size_t)> task);

// The same, for tasks that cannot fail.
template <typename Task, typename = std::enable_if_t<
                             std::is_void_v<std::invoke_result_t<const Task&, uint32_t, size_t>>>>
Status RunParallel(RunnerHandle runner, size_t count, FunctionRef<Status(size_t)> init,
                   const Task& task) {
  return RunParallel(runner, count, init, [&task](uint32_t index, size_t thread) {
    task(index, thread);
    return Status::Ok();
  });
}

}  // namespace vorn
