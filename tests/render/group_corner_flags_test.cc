/*
 * Checks that finishing the groups of a frame in a random order hands out rectangles that together
 * cover the frame exactly once, and that a rectangle comes only when the groups its padded
 * surroundings touch are done. Each trial marks its groups through a runner, inspects the returned
 * rectangles inside the same call, and counts pixels for a final comparison.
 */
#include "vorn/render/group_corner_flags.h"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <vector>

#include "support/expect_status.h"
#include "support/random.h"
#include "support/thread_pool.h"

namespace vorn::test {
namespace {

// The flags know nothing of blocks, so tiny groups keep the test quick.
FrameSizes RandomGrid(Random& random) {
  FrameSizes sizes;
  sizes.group_dim = 8;
  sizes.xsize = random.Int(1, 40);
  sizes.ysize = random.Int(1, 40);
  sizes.xsize_groups = (sizes.xsize + 7) / 8;
  sizes.ysize_groups = (sizes.ysize + 7) / 8;
  sizes.num_groups = sizes.xsize_groups * sizes.ysize_groups;
  return sizes;
}

void CheckRandomGrids(RunnerHandle runner) {
  Random random(1);
  for (int trial = 0; trial < 200; ++trial) {
    const FrameSizes sizes = RandomGrid(random);
    const size_t padding_x = random.Below(5);
    const size_t padding_y = random.Below(5);
    std::vector<size_t> order(sizes.num_groups);
    std::iota(order.begin(), order.end(), 0);
    for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[random.Below(i)]);

    GroupCornerFlags flags;
    ASSERT_OK(flags.Init(DefaultMemoryManager(), sizes));
    // Plain bytes: it is the flags that must order the accesses.
    std::vector<uint8_t> done(sizes.num_groups);
    std::vector<uint8_t> times_given(sizes.xsize * sizes.ysize);
    const auto finish_group = [&](uint32_t i, size_t /*thread*/) {
      done[order[i]] = 1;
      for (const Rect& rect : flags.MarkGroupDone(order[i], padding_x, padding_y)) {
        // Taking the smaller of x0 and the padding keeps the unsigned subtraction from wrapping:
        // x0 = 2 with padding 4 starts at 0 and grows the width by 2 + 4.
        const Rect context =
            Rect{rect.x0 - std::min(rect.x0, padding_x), rect.y0 - std::min(rect.y0, padding_y),
                 rect.xsize + std::min(rect.x0, padding_x) + padding_x,
                 rect.ysize + std::min(rect.y0, padding_y) + padding_y}
                .ClippedTo(sizes.xsize, sizes.ysize);
        for (size_t y = context.y0; y < context.y1(); ++y) {
          for (size_t x = context.x0; x < context.x1(); ++x) {
            VORN_REQUIRE(done[y / 8 * sizes.xsize_groups + x / 8]);
          }
        }
        for (size_t y = rect.y0; y < rect.y1(); ++y) {
          // Plain counters suffice, as rectangles that do not overlap never touch the same byte.
          for (size_t x = rect.x0; x < rect.x1(); ++x) ++times_given[y * sizes.xsize + x];
        }
      }
      return Status::Ok();
    };
    ASSERT_OK(RunParallel(runner, order.size(), NoopThreadInit, finish_group)) << trial;
    ASSERT_EQ(times_given, std::vector<uint8_t>(times_given.size(), 1)) << trial;
  }
}

TEST(GroupCornerFlags, GivesEachPixelOnceAndOnlyWithItsContext) { CheckRandomGrids({}); }

// The pool is a temporary that lives until the full expression ends, so it is there for the whole
// check.
TEST(GroupCornerFlags, DoesSoOnThreads) { CheckRandomGrids(ThreadPool(4).runner()); }

}  // namespace
}  // namespace vorn::test
