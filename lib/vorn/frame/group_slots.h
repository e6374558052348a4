// Runs a task for each group of a frame with no more scratch space than can be in use at once.

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "vorn/base/function_ref.h"
#include "vorn/base/parallel.h"
#include "vorn/base/status.h"

namespace vorn {

// RunParallel with slots in place of threads. A task's slot is its thread's, or its own when there
// are fewer groups than threads.
inline Status RunGroupsInSlots(RunnerHandle runner, size_t num_groups,
                               FunctionRef<Status(size_t num_slots)> prepare,
                               FunctionRef<Status(size_t group, size_t slot)> task) {
  bool slot_per_group = false;
  const auto init = [&](size_t num_threads) {
    slot_per_group = num_groups < num_threads;
    return prepare(std::min(num_threads, num_groups));
  };
  return RunParallel(runner, num_groups, init, [&](uint32_t group, size_t thread) {
    return task(group, slot_per_group ? group : thread);
  });
}

}  // namespace vorn
