// Results depend neither on threads nor on what fresh memory holds.

#include <gtest/gtest.h>

#include "robustness/sample_decodes.h"
#include "support/sample_encodes.h"
#include "support/thread_pool.h"
#include "support/tracking_memory.h"

namespace vorn::test {
namespace {

// As floats: NaN, 0, and a large number that survives a minimum, a maximum and a comparison.
constexpr uint8_t kFills[] = {0xFF, 0x00, 0x7E};

TEST(FreshMemory, NeverShowsInThePixels) {
  for (const SampleDecode& sample : SampleDecodes(261, 11)) {
    const std::optional<Bytes> expected = sample.Run();
    ASSERT_TRUE(expected) << sample.name;
    for (const uint8_t fill : kFills) {
      TrackingMemory memory;
      memory.SetFill(fill);
      EXPECT_TRUE(sample.Run(memory.manager()) == expected) << sample.name << ", " << +fill;
    }
  }
}

TEST(FreshMemory, NeverShowsInTheFile) {
  for (const SampleEncode& sample : SampleEncodes(45, 27)) {
    const EncodeResult expected = sample.Run();
    ASSERT_TRUE(expected.ok()) << sample.name;
    for (const uint8_t fill : kFills) {
      TrackingMemory memory;
      memory.SetFill(fill);
      EXPECT_TRUE(sample.Run(memory.manager()).bytes == expected.bytes)
          << sample.name << ", " << +fill;
    }
  }
}

// Groups meet at edges and at corners, also in the frames that are upsampled.
TEST(Threads, DecodeEveryKindOfFrameAlike) {
  const ThreadPool pool(4);
  for (const SampleDecode& sample : SampleDecodes(520, 264)) {
    const std::optional<Bytes> expected = sample.Run();
    ASSERT_TRUE(expected) << sample.name;
    EXPECT_TRUE(sample.Run(nullptr, pool.runner()) == expected) << sample.name;
  }
}

TEST(Threads, EncodeEveryKindOfFrameAlike) {
  const ThreadPool pool(4);
  for (const SampleEncode& sample : SampleEncodes(530, 34)) {
    const EncodeResult expected = sample.Run();
    ASSERT_TRUE(expected.ok()) << sample.name;
    EXPECT_TRUE(sample.Run(nullptr, pool.runner()).bytes == expected.bytes) << sample.name;
  }
}

}  // namespace
}  // namespace vorn::test
