// The pool whose workers are started once and take a run's tasks in shrinking chunks.

#include <vorn/thread_parallel_runner.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace vorn {
namespace {

void* DefaultPoolAlloc(void* /*opaque*/, size_t size) { return std::malloc(size); }
void DefaultPoolFree(void* /*opaque*/, void* address) { std::free(address); }

// Every worker serves every command once. A worker counts as ready when it comes back to
// AwaitCommand, so a run is over when all of them are ready again. `mutex_` guards the command,
// its number and the ready count; tasks are handed out through the atomic counter alone.
class FixedThreadPool {
 public:
  FixedThreadPool(const VornMemoryManager& memory, size_t num_workers)
      : memory_(memory), num_workers_(num_workers) {
    workers_.reserve(num_workers);
    for (size_t id = 0; id < num_workers; ++id) {
      workers_.emplace_back([this, id] { WorkerLoop(id); });
    }
    // A worker that first read `command_number_` after a command was posted would take that
    // command for one already served and sleep through it. So no command may go out until all have
    // checked in.
    WaitForWorkers();
  }

  // No run may be in progress. The workers are then all waiting, and each takes the exit command
  // as it would any other.
  ~FixedThreadPool() {
    Command exit;
    exit.exit = true;
    PostCommand(exit);
    for (std::thread& worker : workers_) worker.join();
  }

  const VornMemoryManager& memory() const { return memory_; }

  int Run(void* opaque, VornRunnerInitFunction init, VornRunnerTaskFunction task, uint32_t begin,
          uint32_t end) {
    if (end < begin) return VORN_RUNNER_FAILED;
    if (end == begin) return VORN_RUNNER_OK;
    // Runs on the calling thread before any task, and a nonzero result is returned as it is. The
    // caller does tasks itself only if there are no workers, hence at least 1 thread.
    if (const int result = init(opaque, std::max<size_t>(num_workers_, 1))) return result;
    if (num_workers_ == 0) {
      for (uint32_t index = begin; index < end; ++index) task(opaque, index, 0);
      return VORN_RUNNER_OK;
    }

    // A second run, including one started from inside a task, fails here. Waiting would deadlock
    // in the nested case, since the worker running that task could not become ready.
    if (busy_.exchange(true)) return VORN_RUNNER_FAILED;
    // Every worker is idle here, so none can still advance the counter for the previous run.
    // Posting under the mutex makes the new value visible to them.
    next_task_ = begin;
    PostCommand({task, opaque, end});
    WaitForWorkers();
    busy_ = false;
    return VORN_RUNNER_OK;
  }

 private:
  static constexpr size_t kCacheLine = 64;

  // A chunk is this fraction of one worker's share of the remaining tasks.
  static constexpr uint64_t kChunksPerWorker = 4;

  struct Command {
    VornRunnerTaskFunction task = nullptr;
    void* opaque = nullptr;
    uint64_t end = 0;
    bool exit = false;
  };

  void PostCommand(const Command& command) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      command_ = command;
      // Reset in the same critical section as the new number; otherwise WaitForWorkers could see
      // the full count of the previous run and return at once.
      num_ready_ = 0;
      ++command_number_;
    }
    wake_cv_.notify_all();
  }

  void WaitForWorkers() {
    std::unique_lock<std::mutex> lock(mutex_);
    workers_ready_cv_.wait(lock, [this] { return num_ready_ == num_workers_; });
  }

  // Commands are numbered, so that a spurious wake-up cannot make a worker serve one twice.
  Command AwaitCommand() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Read under the same lock that announces readiness, so no command can slip in between the
    // two.
    const uint64_t served = command_number_;
    if (++num_ready_ == num_workers_) workers_ready_cv_.notify_one();
    wake_cv_.wait(lock, [&] { return command_number_ != served; });
    return command_;
  }

  void WorkerLoop(size_t id) {
    for (Command command = AwaitCommand(); !command.exit; command = AwaitCommand()) {
      RunRange(command, id);
    }
  }

  void RunRange(const Command& run, size_t id) {
    for (;;) {
      // The counter can already be past the end, and the clamp keeps the difference from wrapping.
      const uint64_t remaining = run.end - std::min(next_task_.load(), run.end);
      // With 4 workers and 160 tasks left a chunk is 10, then 9 of the remaining 150, and below 32
      // tasks it is 1. Another worker may move the counter before the next line, which only makes
      // the chunk a little large: fetch_add still hands out ranges that do not overlap.
      const uint64_t chunk = std::max<uint64_t>(remaining / (kChunksPerWorker * num_workers_), 1);
      const uint64_t first = next_task_.fetch_add(chunk);
      if (first >= run.end) return;
      const uint64_t last = std::min(first + chunk, run.end);
      for (uint64_t i = first; i < last; ++i) run.task(run.opaque, static_cast<uint32_t>(i), id);
    }
  }

  const VornMemoryManager memory_;
  const size_t num_workers_;
  std::vector<std::thread> workers_;
  std::atomic<bool> busy_{false};

  std::mutex mutex_;
  std::condition_variable workers_ready_cv_;
  std::condition_variable wake_cv_;
  Command command_;
  uint64_t command_number_ = 0;
  size_t num_ready_ = 0;

  // The application's allocator knows nothing of cache lines, so padding keeps the contended
  // counter on one of its own. It has 64 bits because workers count past the end of the range.
  [[maybe_unused]] char padding_before_[kCacheLine];
  std::atomic<uint64_t> next_task_{0};
  [[maybe_unused]] char padding_after_[kCacheLine];
};

}  // namespace
}  // namespace vorn

using vorn::FixedThreadPool;

void* VornThreadParallelRunnerCreate(const VornMemoryManager* memory_manager,
                                     size_t num_worker_threads) {
  VornMemoryManager memory = memory_manager != nullptr ? *memory_manager : VornMemoryManager{};
  // An allocator and its release function come as a pair or not at all, since memory from one
  // scheme cannot be freed by another.
  if ((memory.alloc == nullptr) != (memory.free == nullptr)) return nullptr;
  if (memory.alloc == nullptr) memory = {nullptr, vorn::DefaultPoolAlloc, vorn::DefaultPoolFree};
  void* const storage = memory.alloc(memory.opaque, sizeof(FixedThreadPool));
  return storage != nullptr ? new (storage) FixedThreadPool(memory, num_worker_threads) : nullptr;
}

void VornThreadParallelRunnerDestroy(void* pool) {
  if (pool == nullptr) return;
  auto* const fixed = static_cast<FixedThreadPool*>(pool);
  // Copied out because the pool holds the only record of its allocator, and that is gone once the
  // destructor has run.
  const VornMemoryManager memory = fixed->memory();
  fixed->~FixedThreadPool();
  memory.free(memory.opaque, pool);
}

int VornThreadParallelRunner(void* pool, void* opaque, VornRunnerInitFunction init,
                             VornRunnerTaskFunction task, uint32_t begin, uint32_t end) {
  return static_cast<FixedThreadPool*>(pool)->Run(opaque, init, task, begin, end);
}

size_t VornThreadParallelRunnerDefaultNumWorkerThreads() {
  // May be 0 where the count is unknown. A pool made with 0 runs its tasks on the calling thread.
  return std::thread::hardware_concurrency();
}
