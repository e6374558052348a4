// Work that several tasks of one parallel run may need, done once by the first that gets to it.
//
// A task that needs a step does it itself when nobody has begun it, and otherwise waits until it is
// done. So it waits only for a step that another thread is doing, and never for a task that the
// runner has yet to start, as long as no step waits for another in a cycle.

#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "vorn/base/function_ref.h"
#include "vorn/base/status.h"

namespace vorn {

class SharedStep {
 public:
  SharedStep() = default;
  SharedStep(const SharedStep&) = delete;
  SharedStep& operator=(const SharedStep&) = delete;

  // Runs `work`, or waits until whoever runs it is done, and then gives whether it succeeded. What
  // `work` wrote is visible afterwards.
  Status Run(FunctionRef<Status()> work) {
    if (Begin()) return Finish(work());
    uint8_t state;
    while ((state = state_.load(std::memory_order_acquire)) == kRunning) std::this_thread::yield();
    VORN_REQUIRE(state == kDone);
    return Status::Ok();
  }

  // Runs `work` unless somebody has begun it, and does not wait. A failure is reported by whoever
  // ran it.
  Status RunUnlessBegun(FunctionRef<Status()> work) {
    return Begin() ? Finish(work()) : Status::Ok();
  }

  // For what was done before the run. Not while it runs.
  void MarkDone() { state_.store(kDone, std::memory_order_relaxed); }
  void Reset() { state_.store(kIdle, std::memory_order_relaxed); }

 private:
  enum : uint8_t { kIdle, kRunning, kDone, kFailed };

  bool Begin() {
    uint8_t state = kIdle;
    return state_.compare_exchange_strong(state, kRunning, std::memory_order_acquire);
  }

  Status Finish(Status status) {
    state_.store(status.ok() ? kDone : kFailed, std::memory_order_release);
    return status;
  }

  std::atomic<uint8_t> state_{kIdle};
};

}  // namespace vorn
