// The pool that can grow and shrink between runs, and in which the calling thread works too.

#include <vorn/resizable_parallel_runner.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace vorn {
namespace {

constexpr uint64_t kPixelsPerThread = 65536;

// The caller is thread 0 and the worker at `index` is thread `index` + 1. `workers_` is used
// without the lock, so SetThreadCount and Run must not overlap.
class ResizableThreadPool {
 public:
  ~ResizableThreadPool() { SetThreadCount(0); }

  void SetThreadCount(size_t num_threads) {
    // The caller counts as one thread: 8 asks for 7 workers, and both 0 and 1 ask for none.
    const size_t wanted = std::max<size_t>(num_threads, 1) - 1;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      // Set before any thread starts, since a new worker whose index is not below this would leave
      // at once.
      wanted_workers_ = wanted;
    }
    work_cv_.notify_all();
    for (size_t index = workers_.size(); index < wanted; ++index) {
      workers_.emplace_back([this, index] { WorkerMain(index); });
    }
    // The workers that leave are those with the highest indices, so joining from the back waits
    // only for threads that are on their way out.
    for (; workers_.size() > wanted; workers_.pop_back()) workers_.back().join();
  }

  int Run(void* opaque, VornRunnerInitFunction init, VornRunnerTaskFunction task, uint32_t begin,
          uint32_t end) {
    const size_t count = end - begin;
    // Three tasks on a pool of eight threads announce 3. Thread ids keep to that, because
    // `joinable_` then admits only workers 0 and 1, as threads 1 and 2.
    if (const int result = init(opaque, std::min(count, workers_.size() + 1))) return result;
    if (end <= begin) return VORN_RUNNER_OK;
    if (count == 1) {
      task(opaque, begin, 0);
      return VORN_RUNNER_OK;
    }

    {
      const std::lock_guard<std::mutex> lock(mutex_);
      task_ = task;
      task_opaque_ = opaque;
      next_task_ = begin;
      end_ = end;
      joinable_ = count - 1;
      // The caller is counted from the start, so the count cannot reach 0 while it still has tasks
      // to take.
      active_ = 1;
    }
    work_cv_.notify_all();
    RunTasks(0);
    std::unique_lock<std::mutex> lock(mutex_);
    // Once this is 0, no worker will touch the run's fields or the counter again, and the next run
    // may overwrite them.
    done_cv_.wait(lock, [this] { return active_ == 0; });
    return VORN_RUNNER_OK;
  }

 private:
  void WorkerMain(size_t index) {
    while (JoinNextRun(index)) RunTasks(index + 1);
  }

  // False once the worker is no longer wanted.
  bool JoinNextRun(size_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The lock orders this after the fields that Run set, so RunTasks can read them without it.
    work_cv_.wait(lock, [&] { return index >= wanted_workers_ || index < joinable_; });
    if (index >= wanted_workers_) return false;
    ++active_;
    return true;
  }

  void RunTasks(size_t thread_id) {
    for (uint64_t index = next_task_++; index < end_; index = next_task_++) {
      task_(task_opaque_, static_cast<uint32_t>(index), thread_id);
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    // The first thread to find no task left closes the run. Workers that wake late stay out, and
    // one that has finished cannot join the same run again.
    joinable_ = 0;
    if (--active_ == 0) done_cv_.notify_all();
  }

  std::vector<std::thread> workers_;

  std::mutex mutex_;
  std::condition_variable work_cv_;
  std::condition_variable done_cv_;
  size_t wanted_workers_ = 0;
  size_t joinable_ = 0;  // Workers below this index may join; 0 once the tasks have run out.
  size_t active_ = 0;    // Threads inside the run, the caller included.

  // Set before a run opens and constant while it lasts.
  VornRunnerTaskFunction task_ = nullptr;
  void* task_opaque_ = nullptr;
  uint32_t end_ = 0;

  // Has 64 bits because threads count past the end of the range.
  std::atomic<uint64_t> next_task_{0};
};

}  // namespace
}  // namespace vorn

using vorn::ResizableThreadPool;

void* VornResizableParallelRunnerCreate(const VornMemoryManager* /*memory_manager*/) {
  // Starts with no workers, so until the thread count is set each run stays on the calling thread.
  return new (std::nothrow) ResizableThreadPool;
}

void VornResizableParallelRunnerDestroy(void* pool) {
  delete static_cast<ResizableThreadPool*>(pool);
}

void VornResizableParallelRunnerSetThreads(void* pool, size_t num_threads) {
  static_cast<ResizableThreadPool*>(pool)->SetThreadCount(num_threads);
}

uint32_t VornResizableParallelRunnerSuggestThreads(uint64_t xsize, uint64_t ysize) {
  const uint64_t hardware = std::thread::hardware_concurrency();
  // 1920 by 1080 pixels suggest 31 threads, or the hardware's number if that is lower. Under 65536
  // pixels the result is 0, which SetThreadCount takes as the caller alone.
  return static_cast<uint32_t>(std::min(hardware, xsize * ysize / vorn::kPixelsPerThread));
}

int VornResizableParallelRunner(void* pool, void* opaque, VornRunnerInitFunction init,
                                VornRunnerTaskFunction task, uint32_t begin, uint32_t end) {
  return static_cast<ResizableThreadPool*>(pool)->Run(opaque, init, task, begin, end);
}
