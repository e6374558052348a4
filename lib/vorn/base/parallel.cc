/*
 * Adapts tasks that return a Status to the runner's C-style callbacks: a Job on the caller's stack
 * travels through the opaque pointer, and its flag carries any failure back.
 */
#include "vorn/base/parallel.h"

#include <atomic>

namespace vorn {
namespace {

struct Job {
  FunctionRef<Status(size_t)> init;
  FunctionRef<Status(uint32_t, size_t)> task;
  std::atomic<bool> failed{false};
};

int InitJob(void* opaque, size_t num_threads) {
  Job& job = *static_cast<Job*>(opaque);
  if (job.init(num_threads).ok()) return VORN_RUNNER_OK;
  job.failed = true;
  return VORN_RUNNER_FAILED;
}

void RunTask(void* opaque, uint32_t index, size_t thread) {
  Job& job = *static_cast<Job*>(opaque);
  if (!job.failed && !job.task(index, thread).ok()) job.failed = true;
}

}  // namespace

Status RunParallel(RunnerHandle runner, size_t count, FunctionRef<Status(size_t)> init,
                   FunctionRef<Status(uint32_t, size_t)> task) {
  if (count == 0) return Status::Ok();
  const auto end = static_cast<uint32_t>(count);
  // Indices are 32-bit: a count of 2^32 becomes 0 in the cast and is refused here.
  VORN_REQUIRE(end == count);

  Job job{init, task};
  if (runner.run != nullptr) {
    VORN_REQUIRE(runner.run(runner.opaque, &job, InitJob, RunTask, 0, end) == VORN_RUNNER_OK);
  } else if (InitJob(&job, 1) == VORN_RUNNER_OK) {
    for (uint32_t index = 0; index < end; ++index) RunTask(&job, index, 0);
  }
  // RunTask returns nothing, so a task's failure shows only in this flag; a failed init of the
  // serial path also ends here.
  VORN_REQUIRE(!job.failed);
  return Status::Ok();
}

}  // namespace vorn
