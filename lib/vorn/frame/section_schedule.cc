/*
 * Works out which LF groups a group depends on and lines up the tasks of one parallel run from
 * that. OrderSectionTasks lays down the LF groups, slips HF global in among them and appends the
 * groups, which it ranks with the help of FindLfGroupsOfGroup.
 */
#include "vorn/frame/section_schedule.h"

#include <algorithm>

namespace vorn {

LfGroupSet FindLfGroupsOfGroup(const FrameSizes& sizes, size_t group, bool neighbours) {
  const Rect blocks = sizes.GroupBlockRect(group);
  const Rect needed =
      neighbours ? blocks.Grown(1).ClippedTo(sizes.xsize_blocks, sizes.ysize_blocks) : blocks;
  // An LF group is `group_dim` blocks wide and high, so block positions divide by it directly.
  // With 256, blocks 224 to 255 lie in LF column 0; grown by one to 223 to 256 they reach column 1
  // too.
  const size_t lf_dim = sizes.group_dim;
  LfGroupSet set;
  for (size_t y = needed.y0 / lf_dim; y <= (needed.y1() - 1) / lf_dim; ++y) {
    for (size_t x = needed.x0 / lf_dim; x <= (needed.x1() - 1) / lf_dim; ++x) {
      set.ids[set.count++] = static_cast<uint32_t>(y * sizes.xsize_lf_groups + x);
    }
  }
  return set;
}

size_t LfGroupOfGroup(const FrameSizes& sizes, size_t group) {
  return FindLfGroupsOfGroup(sizes, group, /*neighbours=*/false).ids[0];
}

std::vector<SectionTask> OrderSectionTasks(const FrameSizes& sizes, const SectionWork& work) {
  const Span<const uint64_t> lf_sizes = work.lf_group_sizes;
  std::vector<uint32_t> lf_groups;
  for (size_t i = 0; i < lf_sizes.size(); ++i) {
    if (lf_sizes[i] != 0) lf_groups.push_back(static_cast<uint32_t>(i));
  }
  std::stable_sort(lf_groups.begin(), lf_groups.end(),
                   [&](uint32_t a, uint32_t b) { return lf_sizes[a] > lf_sizes[b]; });
  std::vector<SectionTask> tasks;
  for (const uint32_t lf_group : lf_groups)
    tasks.push_back({SectionTask::Kind::kLfGroup, lf_group});
  if (work.hf_global) {
    // Without LF groups the minimum is 0, and HF global comes first.
    const ptrdiff_t place = work.one_thread ? tasks.size() : std::min<ptrdiff_t>(1, tasks.size());
    tasks.insert(tasks.begin() + place, {SectionTask::Kind::kHfGlobal, 0});
  }

  struct Group {
    uint64_t wait;
    uint64_t size;
    uint32_t index;
  };
  std::vector<Group> groups;
  groups.reserve(work.groups.size());
  for (const uint32_t group : work.groups) {
    uint64_t wait = 0;
    for (const uint32_t lf_group : FindLfGroupsOfGroup(sizes, group, work.neighbours)) {
      // An LF group of size 0 is not decoded in this run and adds no wait.
      wait = std::max(wait, lf_sizes[lf_group]);
    }
    groups.push_back({wait, work.group_sizes[group], group});
  }
  if (!work.one_thread) {
    // Waits of 900, 0 and 900 with sizes 10, 50 and 70 give the second group, then the third, then
    // the first.
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
      return a.wait != b.wait ? a.wait < b.wait : a.size > b.size;
    });
  }
  for (const Group& group : groups) tasks.push_back({SectionTask::Kind::kGroup, group.index});
  return tasks;
}

}  // namespace vorn
