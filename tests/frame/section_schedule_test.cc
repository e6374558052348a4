#include "vorn/frame/section_schedule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vorn::test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

// 275 x 257 blocks in 9 x 9 groups: four LF groups, of which those on the right and at the bottom
// are narrow.
const FrameSizes kSizes =
    FillFrameSizes(2200, 2056, /*group_size_shift=*/1, 0, 0, /*is_modular=*/false, 1);

std::vector<uint32_t> LfGroupsOf(size_t gx, size_t gy, bool neighbours) {
  const LfGroupSet set = FindLfGroupsOfGroup(kSizes, gx + kSizes.xsize_groups * gy, neighbours);
  return {set.begin(), set.end()};
}

TEST(SectionSchedule, AGroupNeedsItsLfGroupAndThoseOfTheBlocksAroundIt) {
  ASSERT_EQ(kSizes.num_lf_groups, 4u);
  const struct {
    size_t gx, gy;
    std::vector<uint32_t> own, with_neighbours;
  } kCases[] = {
      {3, 3, {0}, {0}},           // inside the first LF group
      {7, 3, {0}, {0, 1}},        // left of the second
      {8, 3, {1}, {0, 1}},        // right of the first
      {0, 8, {2}, {0, 2}},        // in the row of blocks below the first
      {7, 7, {0}, {0, 1, 2, 3}},  // at the corner of all four
      {8, 8, {3}, {0, 1, 2, 3}},  // diagonally across that corner
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(LfGroupsOf(c.gx, c.gy, false), c.own) << c.gx << ", " << c.gy;
    EXPECT_EQ(LfGroupsOf(c.gx, c.gy, true), c.with_neighbours) << c.gx << ", " << c.gy;
    EXPECT_EQ(LfGroupOfGroup(kSizes, c.gx + kSizes.xsize_groups * c.gy), c.own[0]);
  }
}

std::vector<std::pair<SectionTask::Kind, uint32_t>> Listed(const std::vector<SectionTask>& tasks) {
  std::vector<std::pair<SectionTask::Kind, uint32_t>> listed;
  for (const SectionTask& task : tasks) listed.emplace_back(task.kind, task.index);
  return listed;
}

TEST(SectionSchedule, PutsWhatIsNeededFirstAndTheLongestWorkEarly) {
  using Kind = SectionTask::Kind;
  // LF group 2 is done already.
  const std::vector<uint64_t> lf_group_sizes = {100, 300, 0, 50};
  const std::vector<uint32_t> groups = {30, 34, 70, 71, 72, 80};
  std::vector<uint64_t> group_sizes(kSizes.num_groups);
  for (const auto& [group, size] : {std::pair(30, 2), {34, 1}, {70, 9}, {71, 9}, {72, 5}, {80, 4}})
    group_sizes[group] = size;
  EXPECT_THAT(Listed(OrderSectionTasks(kSizes, {true, lf_group_sizes, groups, group_sizes, true})),
              ElementsAreArray({std::pair(Kind::kLfGroup, 1u),
                                {Kind::kHfGlobal, 0u},
                                {Kind::kLfGroup, 0u},
                                {Kind::kLfGroup, 3u},
                                // They need LF group 0.
                                {Kind::kGroup, 72u},
                                {Kind::kGroup, 30u},
                                // They need LF group 1.
                                {Kind::kGroup, 70u},
                                {Kind::kGroup, 71u},
                                {Kind::kGroup, 80u},
                                {Kind::kGroup, 34u}}));
  // Without neighbours, a group of LF group 2 needs nothing that is still to come.
  const std::vector<uint32_t> some_groups = {30, 71, 72};
  EXPECT_THAT(
      Listed(OrderSectionTasks(kSizes, {false, lf_group_sizes, some_groups, group_sizes, false})),
      ElementsAre(std::pair(Kind::kLfGroup, 1u), std::pair(Kind::kLfGroup, 0u),
                  std::pair(Kind::kLfGroup, 3u), std::pair(Kind::kGroup, 72u),
                  std::pair(Kind::kGroup, 30u), std::pair(Kind::kGroup, 71u)));
  // On one thread HF global follows the LF groups, and the groups keep their order.
  EXPECT_THAT(Listed(OrderSectionTasks(
                  kSizes, {true, lf_group_sizes, some_groups, group_sizes, true, true})),
              ElementsAre(std::pair(Kind::kLfGroup, 1u), std::pair(Kind::kLfGroup, 0u),
                          std::pair(Kind::kLfGroup, 3u), std::pair(Kind::kHfGlobal, 0u),
                          std::pair(Kind::kGroup, 30u), std::pair(Kind::kGroup, 71u),
                          std::pair(Kind::kGroup, 72u)));
  // With every LF group done, HF global comes first, and then the largest group.
  const std::vector<uint64_t> all_done(4, 0);
  EXPECT_THAT(Listed(OrderSectionTasks(kSizes, {true, all_done, some_groups, group_sizes, true})),
              ElementsAre(std::pair(Kind::kHfGlobal, 0u), std::pair(Kind::kGroup, 71u),
                          std::pair(Kind::kGroup, 72u), std::pair(Kind::kGroup, 30u)));
}

}  // namespace
}  // namespace vorn::test
