#include "vorn/render/group_corner_flags.h"

#include <algorithm>
#include <new>

namespace vorn {
namespace {

// A corner's flags, named after where the group lies as seen from the corner.
constexpr uint8_t kAboveLeft = 1;
constexpr uint8_t kAboveRight = 2;
constexpr uint8_t kBelowRight = 4;
constexpr uint8_t kBelowLeft = 8;
constexpr uint8_t kAllGroups = kAboveLeft | kAboveRight | kBelowRight | kBelowLeft;

// Along one axis, the bounds of the seam before a group, of its interior, and of the seam after it.
using PartBounds = std::array<size_t, 4>;

PartBounds FindPartBounds(size_t index, size_t group_dim, size_t frame_size, size_t padding) {
  const size_t begin = index * group_dim;
  const size_t end = begin + group_dim;
  const bool is_first = index == 0;
  const bool is_last = end >= frame_size;
  return {is_first ? 0 : begin - padding, is_first ? 0 : std::min(begin + padding, frame_size),
          is_last ? frame_size : end - padding, std::min(end + padding, frame_size)};
}

// Which of three parts in a row are ready. There is never a gap between them.
struct PartRun {
  PartRun(bool left, bool center, bool right)
      : begin(left     ? 0
              : center ? 1
                       : 2),
        end(right    ? 3
            : center ? 2
            : left   ? 1
                     : 2) {}

  bool operator==(const PartRun& other) const { return begin == other.begin && end == other.end; }

  size_t begin;
  size_t end;
};

// Joins rows of parts that span the same columns.
ReadyRects ToRects(const std::array<PartRun, 3>& runs, const PartBounds& xs, const PartBounds& ys) {
  ReadyRects ready;
  for (size_t top = 0, bottom = 1; top < runs.size(); top = bottom++) {
    const PartRun& run = runs[top];
    while (bottom < runs.size() && runs[bottom] == run) ++bottom;
    const Rect rect = {xs[run.begin], ys[top], xs[run.end] - xs[run.begin], ys[bottom] - ys[top]};
    if (!rect.empty()) ready.rects[ready.count++] = rect;
  }
  return ready;
}

}  // namespace

Status GroupCornerFlags::Init(const VornMemoryManager* memory, const FrameSizes& sizes) {
  sizes_ = sizes;
  const uint64_t count = (uint64_t{sizes.xsize_groups} + 1) * (uint64_t{sizes.ysize_groups} + 1);
  VORN_TRY_ASSIGN(corners_, AllocateAligned(memory, count * sizeof(Corner)));
  for (size_t y = 0; y <= sizes.ysize_groups; ++y) {
    for (size_t x = 0; x <= sizes.xsize_groups; ++x) {
      // Groups beyond the grid count as done.
      uint8_t flags = 0;
      if (x == 0) flags |= kAboveLeft | kBelowLeft;
      if (x == sizes.xsize_groups) flags |= kAboveRight | kBelowRight;
      if (y == 0) flags |= kAboveLeft | kAboveRight;
      if (y == sizes.ysize_groups) flags |= kBelowLeft | kBelowRight;
      new (&At(x, y)) Corner(flags);
    }
  }
  return Status::Ok();
}

ReadyRects GroupCornerFlags::MarkGroupDone(size_t group, size_t padding_x, size_t padding_y) {
  const size_t x = group % sizes_.xsize_groups;
  const size_t y = group / sizes_.xsize_groups;
  const auto set = [](Corner& corner, uint8_t flag) { return corner.fetch_or(flag) | flag; };
  const int top_left = set(At(x, y), kBelowRight);
  const int top_right = set(At(x + 1, y), kBelowLeft);
  const int bottom_right = set(At(x + 1, y + 1), kAboveLeft);
  const int bottom_left = set(At(x, y + 1), kAboveRight);

  // The two groups along a strip consult the same corner, so exactly one sees the other done.
  const std::array<PartRun, 3> runs = {
      PartRun(top_left == kAllGroups, top_left & kAboveRight, top_right == kAllGroups),
      PartRun(top_left & kBelowLeft, true, top_right & kBelowRight),
      PartRun(bottom_left == kAllGroups, bottom_left & kBelowRight, bottom_right == kAllGroups)};
  return ToRects(runs, FindPartBounds(x, sizes_.group_dim, sizes_.xsize, padding_x),
                 FindPartBounds(y, sizes_.group_dim, sizes_.ysize, padding_y));
}

void GroupCornerFlags::ClearGroup(size_t group) {
  const size_t x = group % sizes_.xsize_groups;
  const size_t y = group / sizes_.xsize_groups;
  At(x, y).fetch_and(kAllGroups ^ kBelowRight);
  At(x + 1, y).fetch_and(kAllGroups ^ kBelowLeft);
  At(x + 1, y + 1).fetch_and(kAllGroups ^ kAboveLeft);
  At(x, y + 1).fetch_and(kAllGroups ^ kAboveRight);
}

}  // namespace vorn
