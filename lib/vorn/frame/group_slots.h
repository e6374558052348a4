// Runs a task for each group of a frame with no more scratch space than can be in use at once.

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "vorn/base/function_ref.h"
#include "vorn/base/parallel.h"
#include "vorn/base/status.h"

namespace vorn {

// Where a task keeps what it decodes of a group: in its thread's slot, or in the group's own when
// there are fewer groups than threads.
struct GroupSlots {
  size_t Of(size_t group, size_t thread) const { return per_group ? group : thread; }

  bool per_group = false;
};

// RunParallel over `num_tasks` tasks, some of which decode groups of a frame of `num_groups`.
// `prepare` is given the number of slots.
inline Status RunWithGroupSlots(
    RunnerHandle runner, size_t num_tasks, size_t num_groups,
    FunctionRef<Status(size_t num_slots)> prepare,
    FunctionRef<Status(uint32_t index, size_t thread, GroupSlots)> task) {
  GroupSlots slots;
  const auto init = [&](size_t num_threads) {
    slots.per_group = num_groups < num_threads;
    return prepare(std::min(num_threads, num_groups));
  };
  return RunParallel(runner, num_tasks, init,
                     [&](uint32_t index, size_t thread) { return task(index, thread, slots); });
}

// One task for each group, with its slot in place of its thread.
inline Status RunGroupsInSlots(RunnerHandle runner, size_t num_groups,
                               FunctionRef<Status(size_t num_slots)> prepare,
                               FunctionRef<Status(size_t group, size_t slot)> task) {
  return RunWithGroupSlots(runner, num_groups, num_groups, prepare,
                           [&](uint32_t group, size_t thread, GroupSlots slots) {
                             return task(group, slots.Of(group, thread));
                           });
}

}  // namespace vorn
