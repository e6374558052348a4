// Decides which thread renders the seams between groups.
//
// A filter can render the strip along a group's edge only when the group across the edge is done
// too, and the square around a corner only when all four are. Each corner of the group grid has a
// flag for each of its groups; whoever sets the last flag that an area needs gets that area.

#pragma once

#include <vorn/memory_manager.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "vorn/base/memory.h"
#include "vorn/base/rect.h"
#include "vorn/base/status.h"
#include "vorn/headers/frame_sizes.h"

namespace vorn {

// At most three rectangles, from top to bottom, none of them empty.
struct ReadyRects {
  const Rect* begin() const { return rects.data(); }
  const Rect* end() const { return rects.data() + count; }

  std::array<Rect, 3> rects;
  size_t count = 0;
};

class GroupCornerFlags {
 public:
  Status Init(const VornMemoryManager* memory, const FrameSizes& sizes);

  // Gives the parts of the frame, in coded pixels, that have just got all their context. The
  // paddings say how much they need, and are at most half a group. What the calling thread wrote
  // before is visible to any thread that is later given a rectangle touching the group.
  ReadyRects MarkGroupDone(size_t group, size_t padding_x, size_t padding_y);

  void ClearGroup(size_t group);

 private:
  using Corner = std::atomic<uint8_t>;

  // Corner (x, y) is the top left one of group (x, y).
  Corner& At(size_t x, size_t y) {
    return corners_.data<Corner>()[y * (sizes_.xsize_groups + 1) + x];
  }

  FrameSizes sizes_;
  AlignedBuffer corners_;
};

}  // namespace vorn
