/*
 * Keeps copies of the samples on both sides of each inner group edge, so that a seam can be
 * rendered without the neighbour's own buffer. Saving cuts a group's outer rows and columns into
 * the strips, and loading copies them from there into the room around another group. Both use
 * views addressed in channel coordinates, so one rectangle names source and destination alike. A
 * neighbour must be saved before its part is loaded.
 */
#include "vorn/render/border_strips.h"

#include <algorithm>

#include "vorn/base/integer_math.h"
#include "vorn/base/simd.h"

namespace vorn {
namespace {

// The rows of a vertical strip are a vector or two long, which is too short to pay for a call.
VORN_INLINE void CopyRow(const float* from, size_t xsize, float* to) {
  // The two stores below overlap: with four lanes and xsize 6 they write 0 to 3 and 2 to 5. They
  // would overrun a shorter row and leave a gap in a longer one.
  if (xsize < kLanes || xsize > 2 * kLanes) {
    std::copy_n(from, xsize, to);
    return;
  }
  Store(Load(from), to);
  Store(Load(from + xsize - kLanes), to + xsize - kLanes);
}

void CopyRect(const Rect& rect, const RowView& from, const RowView& to) {
  if (rect.empty()) return;
  for (size_t y = rect.y0; y < rect.y1(); ++y) {
    CopyRow(from.At(rect.x0, y), rect.xsize, to.At(rect.x0, y));
  }
}

Rect FromBounds(size_t x0, size_t y0, size_t x1, size_t y1) { return {x0, y0, x1 - x0, y1 - y0}; }

}  // namespace

Status BorderStrips::Init(const VornMemoryManager* memory, ChannelSize channel,
                          ChannelSize full_group, ChannelSize depth) {
  VORN_REQUIRE(depth.xsize <= full_group.xsize && depth.ysize <= full_group.ysize);
  channel_ = channel;
  full_group_ = full_group;
  depth_ = depth;
  // 600 rows in groups of 256 have 3 - 1 = 2 inner edges, so a depth of 8 keeps 2 * 2 * 8 = 32
  // rows. A single group has no edge, and nothing is allocated.
  const uint64_t rows = uint64_t{DivCeil(channel.ysize, full_group.ysize) - 1} * 2 * depth.ysize;
  const uint64_t columns = uint64_t{DivCeil(channel.xsize, full_group.xsize) - 1} * 2 * depth.xsize;
  if (rows != 0) {
    VORN_TRY_ASSIGN(horizontal_, ManagedArray<float>::Create(memory, rows * channel.xsize));
  }
  if (columns != 0) {
    VORN_TRY_ASSIGN(vertical_, ManagedArray<float>::Create(memory, columns * channel.ysize));
  }
  return Status::Ok();
}

// `y` must be a nonzero multiple of the group height, or the index wraps. With groups of 256 and a
// depth of 8, y = 512 gives strip 1, whose first row stands for row 504.
RowView BorderStrips::HorizontalStrip(size_t y) {
  const size_t strip_size = 2 * depth_.ysize * channel_.xsize;
  const size_t index = y / full_group_.ysize - 1;
  return {horizontal_.data() + index * strip_size, 0, y - depth_.ysize, channel_.xsize};
}

RowView BorderStrips::VerticalStrip(size_t x) {
  const size_t stride = 2 * depth_.xsize;
  const size_t index = x / full_group_.xsize - 1;
  return {vertical_.data() + index * stride * channel_.ysize, x - depth_.xsize, 0, stride};
}

void BorderStrips::SaveGroupBorders(const Rect& group, const RowView& samples) {
  // The last group may be thinner than a strip.
  const size_t rows = std::min(depth_.ysize, group.ysize);
  const size_t columns = std::min(depth_.xsize, group.xsize);
  if (group.y0 != 0) {
    CopyRect({group.x0, group.y0, group.xsize, rows}, samples, HorizontalStrip(group.y0));
  }
  if (group.y1() != channel_.ysize) {
    CopyRect({group.x0, group.y1() - rows, group.xsize, rows}, samples,
             HorizontalStrip(group.y1()));
  }
  if (group.x0 != 0) {
    CopyRect({group.x0, group.y0, columns, group.ysize}, samples, VerticalStrip(group.x0));
  }
  if (group.x1() != channel_.xsize) {
    CopyRect({group.x1() - columns, group.y0, columns, group.ysize}, samples,
             VerticalStrip(group.x1()));
  }
}

void BorderStrips::LoadGroupBorders(const Rect& group, const Rect& needed, const RowView& samples) {
  if (needed.y0 < group.y0) {
    CopyRect(FromBounds(needed.x0, needed.y0, needed.x1(), group.y0), HorizontalStrip(group.y0),
             samples);
  }
  if (needed.y1() > group.y1()) {
    CopyRect(FromBounds(needed.x0, group.y1(), needed.x1(), needed.y1()),
             HorizontalStrip(group.y1()), samples);
  }
  // The copies above span the full width of `needed` and so bring the corners; the sides need only
  // the group's own rows.
  const Rect inside = needed.Intersection(group);
  if (needed.x0 < group.x0) {
    CopyRect(FromBounds(needed.x0, inside.y0, group.x0, inside.y1()), VerticalStrip(group.x0),
             samples);
  }
  if (needed.x1() > group.x1()) {
    CopyRect(FromBounds(group.x1(), inside.y0, needed.x1(), inside.y1()), VerticalStrip(group.x1()),
             samples);
  }
}

}  // namespace vorn
