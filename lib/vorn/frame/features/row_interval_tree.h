// Finds, among many ranges of rows, those that cover a given row.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/managed_vector.h"
#include "vorn/base/status.h"

namespace vorn {

// A centred interval tree: its size does not depend on how tall the intervals are.
class RowIntervalTree {
 public:
  // Rows y0 to y1 - 1; never empty.
  struct Interval {
    uint32_t y0;
    uint32_t y1;
    uint32_t id;
  };

  // Replaces the contents.
  Status Build(ManagedVector<Interval> intervals);

  // Replaces `ids` by those of the intervals that cover row `y`, in no particular order.
  Status Find(size_t y, ManagedVector<uint32_t>* ids) const;

 private:
  // The root is nobody's child.
  static constexpr uint32_t kNoChild = 0;

  // Holds the intervals that cover its centre row, as one range of both lists. Its children have
  // those that lie wholly above and wholly below that row.
  struct Node {
    uint32_t begin;
    uint32_t end;
    uint32_t centre = 0;
    uint32_t above = kNoChild;
    uint32_t below = kNoChild;
  };

  Status SplitNode(size_t index);

  ManagedVector<Node> nodes_;
  ManagedVector<Interval> by_top_;     // Within a node, by rising y0.
  ManagedVector<Interval> by_bottom_;  // Within a node, by falling y1.
};

}  // namespace vorn
