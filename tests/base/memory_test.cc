/*
 * Exercises the memory manager, aligned buffers and the containers built on them. A tracking
 * manager counts calls and live blocks and can be made to fail, which shows that impossible sizes
 * are refused early and that a failed growth loses nothing.
 */
#include "vorn/base/memory.h"

#include <gmock/gmock.h>

#include <memory>
#include <set>

#include "support/expect_status.h"
#include "support/tracking_memory.h"
#include "vorn/base/managed_array.h"
#include "vorn/base/managed_vector.h"
#include "vorn/base/padded_bytes.h"

namespace vorn {
namespace {

TEST(MemoryManager, NeedsBothFunctionsOrNeither) {
  VornMemoryManager given = *DefaultMemoryManager();
  VornMemoryManager manager;
  given.free = nullptr;
  EXPECT_ERROR(InitMemoryManager(&manager, &given));
  // Without a given manager the default functions are filled in, and the result can allocate at
  // once.
  ASSERT_OK(InitMemoryManager(&manager, nullptr));
  EXPECT_TRUE(AllocateAligned(&manager, 1).ok());
}

TEST(AlignedBuffer, ConsecutiveBuffersTakeEverySlot) {
  test::TrackingMemory memory;
  std::set<uintptr_t> slots;
  AlignedBuffer buffer;
  for (int i = 0; i < 16; ++i) {
    // The 2048 bytes before data() belong to the buffer too. Each assignment releases the previous
    // block, so one is live at the end.
    buffer = test::Must(AllocateAligned(memory.manager(), 100, 2048));
    std::fill(buffer.data() - 2048, buffer.data() + 100, 0);
    const auto address = reinterpret_cast<uintptr_t>(buffer.data());
    EXPECT_EQ(address % 128, 0u);
    // Multiples of 128 leave 2048 / 128 = 16 possible offsets, and 16 buffers in a row must use
    // each once.
    slots.insert(address % 2048);
  }
  EXPECT_EQ(slots.size(), 16u);
  EXPECT_EQ(memory.live_blocks(), 1u);
}

TEST(Containers, SizesBeyond32BitsNeverReachTheManager) {
  test::TrackingMemory memory(0);
  EXPECT_FALSE(AllocateAligned(memory.manager(), UINT32_MAX - 1024).ok());
  EXPECT_FALSE(AllocateAligned(memory.manager(), 1, 2049).ok());
  // 2^62 floats are 2^64 bytes, which wraps to 0; the 2^30 floats below are 2^32 bytes.
  EXPECT_FALSE(ManagedArray<float>::Create(memory.manager(), uint64_t{1} << 62).ok());
  EXPECT_FALSE(ManagedVector<float>::Create(memory.manager(), 1 << 30).ok());
  EXPECT_FALSE(CreatePaddedBytes(memory.manager(), UINT32_MAX - 4).ok());
  EXPECT_FALSE(CreatePaddedBytes(memory.manager(), UINT64_MAX - 4).ok());
  EXPECT_TRUE(CreatePaddedBytes(memory.manager(), 0).ok());
  EXPECT_EQ(memory.calls(), 0u);
}

TEST(Containers, FailedGrowthKeepsTheContent) {
  test::TrackingMemory memory(8000);
  {
    // The elements can only be moved, so a growth that moved them out before its allocation failed
    // would leave null pointers here.
    ManagedVector<std::unique_ptr<size_t>> vector(memory.manager());
    while (vector.PushBack(std::make_unique<size_t>(vector.size())).ok()) continue;
    ASSERT_GT(vector.size(), 100u);
    for (size_t i = 0; i < vector.size(); ++i) EXPECT_EQ(*vector[i], i);
  }
  {
    PaddedBytes bytes(memory.manager());
    while (bytes.PushBack(static_cast<uint8_t>(bytes.size())).ok()) continue;
    ASSERT_GT(bytes.size(), 100u);
    for (size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], i % 256);
  }
  // The scopes above have destroyed both containers by now.
  EXPECT_EQ(memory.live_blocks(), 0u);
}

}  // namespace
}  // namespace vorn
