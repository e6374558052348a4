/*
 * Checks how RunParallel reports failures, both without a runner, where tasks run in order, and on
 * a pool of threads. Failures can come from the initialiser, from a task or from the runner
 * itself.
 */
#include "vorn/base/parallel.h"

#include <gmock/gmock.h>

#include <vector>

#include "support/expect_status.h"
#include "support/thread_pool.h"

namespace vorn {
namespace {

TEST(RunParallel, StopsAtTheFirstFailureWithoutARunner) {
  // A plain vector needs no lock here, because without a runner the tasks run one after another.
  std::vector<uint32_t> ran;
  EXPECT_ERROR(RunParallel({}, 10, NoopThreadInit, [&](uint32_t index, size_t) {
    ran.push_back(index);
    return index == 3 ? Status::NeedsInput() : Status::Ok();
  }));
  EXPECT_THAT(ran, testing::ElementsAre(0, 1, 2, 3));
}

TEST(RunParallel, ReportsEveryKindOfFailureOnThreads) {
  const test::ThreadPool pool(3);
  const auto failing_init = [](size_t) { return Status::Error(); };
  const auto never = [](uint32_t, size_t) { ADD_FAILURE(); };
  // With no tasks even the failing initialiser must not matter.
  EXPECT_OK(RunParallel(pool.runner(), 0, failing_init, never));
  EXPECT_ERROR(RunParallel(pool.runner(), 5, failing_init, never));
  EXPECT_ERROR(RunParallel(pool.runner(), 50, NoopThreadInit, [](uint32_t index, size_t) {
    return index == 49 ? Status::Error() : Status::Ok();
  }));
  // A nonzero return from the runner counts as failure, even though no task has run.
  const VornParallelRunner refusing = [](auto...) { return 7; };
  EXPECT_ERROR(RunParallel({refusing, nullptr}, 5, NoopThreadInit, never));
}

}  // namespace
}  // namespace vorn
