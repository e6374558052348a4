/*
 * Runs the fixed and the resizable thread pool through the C runner interface and checks that each
 * index is handled exactly once, that errors come back to the caller and that memory comes from
 * the given manager. Job turns a pair of std::functions into the callbacks a runner expects, and
 * ExpectEachTaskOnce builds on it to count calls per index and per thread.
 */
#include <gmock/gmock.h>
#include <vorn/resizable_parallel_runner.h>
#include <vorn/thread_parallel_runner.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "support/random.h"
#include "support/thread_pool.h"
#include "support/tracking_memory.h"

namespace vorn {
namespace {

// Passes itself as the opaque pointer, since the captureless lambdas can only reach the
// std::functions that way. The Job has to outlive the run.
struct Job {
  int RunOn(RunnerHandle runner, uint32_t begin, uint32_t end) {
    return runner.run(
        runner.opaque, this,
        [](void* self, size_t threads) { return static_cast<Job*>(self)->init(threads); },
        [](void* self, uint32_t i, size_t thread) { static_cast<Job*>(self)->task(i, thread); },
        begin, end);
  }
  std::function<int(size_t)> init = [](size_t) { return 0; };
  // A test that sets no task thereby also asserts that none is run.
  std::function<void(uint32_t, size_t)> task = [](uint32_t, size_t) { ADD_FAILURE(); };
};

// The counters are plain, so the thread sanitizer sees a shared thread id or a late task.
void ExpectEachTaskOnce(RunnerHandle runner, uint32_t begin, uint32_t count) {
  std::vector<int> runs(count);
  std::vector<int> per_thread;
  Job job;
  // Sized by the announced thread count, so a thread id beyond it makes at() throw. An index below
  // `begin` wraps to a huge offset and throws as well.
  job.init = [&](size_t threads) {
    per_thread.resize(threads);
    return 0;
  };
  job.task = [&](uint32_t index, size_t thread) {
    // Yielding at some indices varies how the threads interleave.
    if (index % 7 == 0) std::this_thread::yield();
    ++runs.at(index - begin);
    ++per_thread.at(thread);
  };
  ASSERT_EQ(job.RunOn(runner, begin, begin + count), VORN_RUNNER_OK);
  ASSERT_THAT(runs, testing::Each(1));
}

TEST(FixedThreadPool, RunsEachTaskOnce) {
  test::Random random(1);
  for (size_t workers : {0, 1, 4}) {
    const test::ThreadPool pool(workers);
    for (int run = 0; run < 300; ++run) ExpectEachTaskOnce(pool.runner(), run, random.Below(40));
    // The end is UINT32_MAX itself, so a counter that steps far past the end would wrap.
    ExpectEachTaskOnce(pool.runner(), UINT32_MAX - 100, 100);
  }
}

TEST(FixedThreadPool, RefusesBadRangesFailedInitsAndNestedRuns) {
  const test::ThreadPool pool(2);
  Job job;
  EXPECT_EQ(job.RunOn(pool.runner(), 6, 5), VORN_RUNNER_FAILED);
  job.init = [](size_t) { return 7; };
  // With an empty range the failing init must not show in the result; with tasks to run, its 7 is
  // returned unchanged.
  EXPECT_EQ(job.RunOn(pool.runner(), 5, 5), VORN_RUNNER_OK);
  EXPECT_EQ(job.RunOn(pool.runner(), 0, 5), 7);

  Job outer;
  // Every nested run has to be refused at once, not wait for the pool that is busy with the outer
  // one. The pool must still work afterwards.
  outer.task = [&](uint32_t, size_t) {
    EXPECT_EQ(Job().RunOn(pool.runner(), 0, 1), VORN_RUNNER_FAILED);
  };
  EXPECT_EQ(outer.RunOn(pool.runner(), 0, 20), VORN_RUNNER_OK);
  ExpectEachTaskOnce(pool.runner(), 0, 10);
}

TEST(FixedThreadPool, LivesInTheApplicationsMemory) {
  test::TrackingMemory memory;
  void* pool = VornThreadParallelRunnerCreate(memory.manager(), 2);
  EXPECT_EQ(memory.live_blocks(), 1u);
  VornThreadParallelRunnerDestroy(pool);
  EXPECT_EQ(memory.live_blocks(), 0u);

  // Calls are numbered from 0, so the count so far is the number of the next one. The refused call
  // counts too, so it is the missing `free` that makes the later creation fail.
  memory.FailCall(memory.calls());
  EXPECT_EQ(VornThreadParallelRunnerCreate(memory.manager(), 2), nullptr);
  VornMemoryManager half = *memory.manager();
  half.free = nullptr;
  EXPECT_EQ(VornThreadParallelRunnerCreate(&half, 2), nullptr);
}

TEST(ResizableThreadPool, RunsEachTaskOnceWhileBeingResized) {
  test::Random random(2);
  const RunnerHandle runner{VornResizableParallelRunner,
                            VornResizableParallelRunnerCreate(nullptr)};
  for (int run = 0; run < 1000; ++run) {
    if (run % 50 == 0) VornResizableParallelRunnerSetThreads(runner.opaque, random.Below(6));
    ExpectEachTaskOnce(runner, run % 2 ? UINT32_MAX - 20 : 0, random.Below(21));
  }
  // Unlike the fixed pool, this one treats a reversed range as empty.
  EXPECT_EQ(Job().RunOn(runner, 6, 5), VORN_RUNNER_OK);
  VornResizableParallelRunnerDestroy(runner.opaque);
}

TEST(ResizableThreadPool, SuggestsAThreadPerGroupUpToTheHardware) {
  EXPECT_EQ(VornResizableParallelRunnerSuggestThreads(100, 100), 0u);
  // 256 * 511 is 130816 pixels, just short of two areas of 256 x 256, and gives 1. The sides below
  // make 2^32 such areas, a count that would wrap to 0 in 32 bits.
  EXPECT_EQ(VornResizableParallelRunnerSuggestThreads(256, 511), 1u);
  EXPECT_EQ(VornResizableParallelRunnerSuggestThreads(1 << 24, 1 << 24),
            VornThreadParallelRunnerDefaultNumWorkerThreads());
}

}  // namespace
}  // namespace vorn
