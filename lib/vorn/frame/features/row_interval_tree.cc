/*
 * Sorts row intervals into a tree whose nodes keep the intervals that cross their centre row, and
 * looks up those that cover a given row. Build begins with one node for the whole list, and
 * SplitNode cuts it up in place and appends children to be split in turn. Find then follows a
 * single path down from node 0.
 */
#include "vorn/frame/features/row_interval_tree.h"

#include <algorithm>
#include <utility>

namespace vorn {

Status RowIntervalTree::Build(ManagedVector<Interval> intervals) {
  const VornMemoryManager* const memory = intervals.memory();
  nodes_ = ManagedVector<Node>(memory);
  by_top_ = std::move(intervals);
  by_bottom_ = ManagedVector<Interval>(memory);
  if (by_top_.empty()) return Status::Ok();

  VORN_TRY(by_bottom_.ResizeUninitialized(by_top_.size()));
  VORN_TRY(nodes_.PushBack({0, static_cast<uint32_t>(by_top_.size())}));
  // The size is read afresh in each round, because SplitNode appends the nodes that later rounds
  // split.
  for (size_t index = 0; index < nodes_.size(); ++index) VORN_TRY(SplitNode(index));
  return Status::Ok();
}

// The centre is the median top row, so a child gets at most half of the intervals.
Status RowIntervalTree::SplitNode(size_t index) {
  // A copy, since PushBack may move the nodes.
  const Node whole = nodes_[index];
  Interval* const begin = by_top_.data() + whole.begin;
  Interval* const end = by_top_.data() + whole.end;
  const auto starts_higher = [](const Interval& a, const Interval& b) { return a.y0 < b.y0; };
  const auto ends_lower = [](const Interval& a, const Interval& b) { return a.y1 > b.y1; };

  Interval* const median = begin + (end - begin) / 2;
  std::nth_element(begin, median, end, starts_higher);
  // The median interval starts at the centre and is not empty, so it stays in this node and the
  // splitting must end. With rows 0-3, 2-2 and 5-8 the centre is 2: the first two stay and the
  // third goes below.
  const uint32_t centre = median->y0;
  Interval* const first = std::partition(begin, end, [=](const auto& i) { return i.y1 <= centre; });
  Interval* const last = std::partition(first, end, [=](const auto& i) { return i.y0 <= centre; });

  Node node{static_cast<uint32_t>(first - by_top_.data()),
            static_cast<uint32_t>(last - by_top_.data()), centre};
  std::sort(first, last, starts_higher);
  std::copy(first, last, by_bottom_.data() + node.begin);
  std::sort(by_bottom_.data() + node.begin, by_bottom_.data() + node.end, ends_lower);

  if (whole.begin < node.begin) {
    node.above = static_cast<uint32_t>(nodes_.size());
    VORN_TRY(nodes_.PushBack({whole.begin, node.begin}));
  }
  if (node.end < whole.end) {
    node.below = static_cast<uint32_t>(nodes_.size());
    VORN_TRY(nodes_.PushBack({node.end, whole.end}));
  }
  nodes_[index] = node;
  return Status::Ok();
}

Status RowIntervalTree::Find(size_t y, ManagedVector<uint32_t>* ids) const {
  ids->Clear();
  if (nodes_.empty()) return Status::Ok();
  uint32_t index = 0;
  do {
    const Node& node = nodes_[index];
    const bool is_below = y > node.centre;
    const ManagedVector<Interval>& sorted = is_below ? by_bottom_ : by_top_;
    // Up to the centre the bottoms all lie beyond `y`, and past it the tops all lie before `y`. So
    // one bound decides, the list is sorted by it, and the first miss ends the scan.
    for (size_t i = node.begin; i < node.end && sorted[i].y0 <= y && y < sorted[i].y1; ++i) {
      VORN_TRY(ids->PushBack(sorted[i].id));
    }
    index = is_below ? node.below : node.above;
  } while (index != kNoChild);
  return Status::Ok();
}

}  // namespace vorn
