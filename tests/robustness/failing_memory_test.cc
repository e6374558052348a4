/*
 * Decodes and encodes samples while one memory allocation after another is refused. A first run
 * with plentiful memory gives the expected bytes and the number of allocations, and each further
 * run refuses one of these. Such a run may give nothing or exactly the expected bytes, and must
 * leave no block behind.
 */
#include <gtest/gtest.h>

#include "robustness/sample_decodes.h"
#include "support/sample_encodes.h"
#include "support/tracking_memory.h"

namespace vorn::test {
namespace {

// `run` takes a memory manager, and gives its result or nothing.
template <typename Run>
void FailEachAllocation(const Run& run) {
  TrackingMemory plenty;
  const std::optional<Bytes> expected = run(plenty.manager());
  ASSERT_TRUE(expected);
  for (size_t call = 0; call < plenty.calls(); ++call) {
    TrackingMemory memory;
    memory.FailCall(call);
    const std::optional<Bytes> result = run(memory.manager());
    // One refusal proves that the run reached allocation `call`, so a run may not make fewer
    // allocations than the first did.
    ASSERT_EQ(memory.refusals(), 1u) << "call " << call;
    ASSERT_EQ(memory.live_blocks(), 0u) << "call " << call;
    ASSERT_TRUE(!result || result == expected) << "call " << call;
  }
}

TEST(FailingAllocation, GivesAnErrorOrTheRightPixels) {
  for (const SampleDecode& sample : SampleDecodes(17, 16)) {
    SCOPED_TRACE(sample.name);
    FailEachAllocation([&](const VornMemoryManager* memory) { return sample.Run(memory); });
  }
}

TEST(FailingAllocation, GivesAnErrorOrTheRightFile) {
  for (const SampleEncode& sample : SampleEncodes(32, 18)) {
    SCOPED_TRACE(sample.name);
    FailEachAllocation([&](const VornMemoryManager* memory) {
      const EncodeResult result = sample.Run(memory);
      return result.ok() ? std::optional(result.bytes) : std::nullopt;
    });
  }
}

}  // namespace
}  // namespace vorn::test
