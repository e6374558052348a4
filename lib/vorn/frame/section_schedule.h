// The order in which one parallel run takes up sections that depend on each other: HF global and
// the LF groups, and the groups that need them.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/base/span.h"
#include "vorn/headers/frame_sizes.h"

namespace vorn {

struct SectionTask {
  enum class Kind : uint8_t { kHfGlobal, kLfGroup, kGroup };

  Kind kind;
  // Of the LF group or the group.
  uint32_t index;
};

// The LF groups that a group's blocks lie in, ascending; with `neighbours`, also those of the
// blocks around it.
struct LfGroupSet {
  const uint32_t* begin() const { return ids.data(); }
  const uint32_t* end() const { return ids.data() + count; }

  std::array<uint32_t, 4> ids{};
  size_t count = 0;
};

LfGroupSet FindLfGroupsOfGroup(const FrameSizes& sizes, size_t group, bool neighbours);

// The LF group that holds a group.
size_t LfGroupOfGroup(const FrameSizes& sizes, size_t group);

// Sizes of sections in bytes stand for the time that they take.
struct SectionWork {
  bool hf_global = false;
  // By LF group: the size of those that are to be decoded, 0 for the others.
  Span<const uint64_t> lf_group_sizes;
  // Ascending.
  Span<const uint32_t> groups;
  // By group, the size of its sections.
  Span<const uint64_t> group_sizes;
  // Whether groups need the LF groups around them.
  bool neighbours = false;
  bool one_thread = false;
};

// The order in which the tasks should begin: the LF groups, largest first, with HF global after
// the first of them; then the groups, first those whose LF groups are there already, then by the
// largest LF group that they need, and among equals the largest first. So the longest work begins
// first, a group comes up about when what it needs is done, and the run ends on short ones. On one
// thread nothing can wait: HF global follows all LF groups, when every transform kind is known,
// and the groups keep their own order, in which each finds the seams to its neighbours still in the
// cache.
std::vector<SectionTask> OrderSectionTasks(const FrameSizes& sizes, const SectionWork& work);

}  // namespace vorn
