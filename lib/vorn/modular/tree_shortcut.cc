/*
 * Builds the tables that TreeShortcut::StartNode reads. Init decides whether a grid is worthwhile
 * and hands over to Builder, whose stages share axes_: ChooseSplits gathers splits from the top of
 * the tree, Build derives strides and offsets from them, and Descend goes down the tree again to
 * write a node index into each cell. The splits must be final before the strides are set, since
 * one more slice would move the cells.
 */
#include "vorn/modular/tree_shortcut.h"

#include <optional>
#include <vector>

namespace vorn {
namespace {

constexpr size_t kMinNodes = 16;
constexpr uint64_t kMinSamples = 4096;
constexpr uint64_t kSamplesPerCell = 2;
// Also keeps each offset, and the cell index they add up to, within uint16_t.
constexpr uint64_t kMaxCells = 1 << 15;
// No split occurs twice on a path, so this also bounds the depth of the recursion.
constexpr size_t kMaxSlicesPerAxis = 64;
constexpr size_t kMaxNodesExamined = 512;

}  // namespace

class TreeShortcut::Builder {
 public:
  Builder(const FlatTree& tree, size_t max_cells) : nodes_(tree.nodes), max_cells_(max_cells) {}

  Status Build(TreeShortcut& shortcut) {
    ChooseSplits();
    const VornMemoryManager* memory = nodes_.memory();
    VORN_TRY_ASSIGN(shortcut.offsets_,
                    ManagedArray<uint16_t>::Create(memory, kNumAxes * kValuesPerAxis));
    Box whole;
    size_t num_cells = 1;
    for (size_t i = 0; i < kNumAxes; ++i) {
      Axis& axis = axes_[i];
      // Slice counts of 3, 2, 1 and 1 give strides of 1, 3, 6 and 6. An unused axis has a single
      // slice and so contributes 0 whatever the value.
      axis.stride = num_cells;
      num_cells *= axis.NumSlices();
      whole[i] = {0, axis.NumSlices()};
      shortcut.properties_[i] = axis.property;
      FillOffsets(axis, &shortcut.offsets_[i * kValuesPerAxis]);
    }
    VORN_TRY_ASSIGN(shortcut.cells_, ManagedArray<uint16_t>::Create(memory, num_cells));
    // The boxes passed down divide the grid without gaps or overlaps, so each cell is written
    // exactly once.
    Descend(0, whole, shortcut.cells_.data());
    return Status::Ok();
  }

 private:
  struct Axis {
    size_t NumSlices() const { return splits.size() + 1; }

    uint8_t property = 0;
    // Ascending. None if the axis is not in use.
    std::vector<int32_t> splits;
    size_t stride = 0;
  };

  // Part of the grid: along each axis, a range of slices.
  struct Slices {
    size_t begin, end;
  };
  using Box = std::array<Slices, kNumAxes>;

  // Makes a split part of the grid, if there is room for it.
  bool Admit(uint8_t property, int32_t value) {
    const auto axis = std::find_if(axes_.begin(), axes_.end(), [&](const Axis& a) {
      return a.property == property || a.splits.empty();
    });
    // Lookups clamp values to kHighest, so none could be greater than a split there. A split at
    // kLowest still sets that value apart from the rest.
    if (axis == axes_.end() || value < kLowest || value >= kHighest) return false;
    const auto place = std::lower_bound(axis->splits.begin(), axis->splits.end(), value);
    if (place != axis->splits.end() && *place == value) return true;

    size_t num_cells = 1;
    // Counts the cells as if the split were in: slices of 3, 2, 1 and 1 with one more on the
    // second axis make 9. A refused split leaves the axes untouched.
    for (const Axis& a : axes_) num_cells *= a.NumSlices() + (&a == &*axis);
    if (num_cells > max_cells_ || axis->NumSlices() == kMaxSlicesPerAxis) return false;
    axis->property = property;
    axis->splits.insert(place, value);
    return true;
  }

  // From the root down; what lies below a split that was left out is of no use.
  void ChooseSplits() {
    // Serves as a queue, so that splits near the root are offered room first.
    std::vector<uint32_t> reached = {0};
    for (size_t i = 0; i < std::min(reached.size(), kMaxNodesExamined); ++i) {
      const FlatTreeNode& node = nodes_[reached[i]];
      if (node.IsLeaf() || !Admit(node.property, node.split_value)) continue;
      for (const uint32_t side : {0, 1}) {
        if (node.ChildIsLeaf(side)) continue;
        if (!Admit(node.child_properties[side], node.child_split_values[side])) continue;
        for (const uint32_t k : {0, 1}) reached.push_back(node.first_grandchild + 2 * side + k);
      }
    }
  }

  static void FillOffsets(const Axis& axis, uint16_t* offsets) {
    int32_t begin = kLowest;
    for (size_t slice = 0; slice < axis.NumSlices(); ++slice) {
      // A value equal to a split belongs to the lower slice. Splits at -3 and 10 with a stride of
      // 6 give 0 up to -3, 6 from -2 to 10, and 12 from 11 on.
      const int32_t end = 1 + (slice < axis.splits.size() ? axis.splits[slice] : kHighest);
      std::fill_n(offsets + (begin - kLowest), end - begin,
                  static_cast<uint16_t>(slice * axis.stride));
      begin = end;
    }
  }

  // The greater side and the other one. Nothing unless the split is part of the grid.
  std::optional<std::array<Box, 2>> Divide(const Box& box, uint8_t property, int32_t value) const {
    for (size_t i = 0; i < kNumAxes; ++i) {
      if (axes_[i].property != property) continue;
      const std::vector<int32_t>& splits = axes_[i].splits;
      const auto place = std::lower_bound(splits.begin(), splits.end(), value);
      if (place == splits.end() || *place != value) break;
      const size_t border = place - splits.begin() + 1;
      std::array<Box, 2> sides = {box, box};
      // Slices from the border on hold the greater values. The clamp leaves one side empty when
      // the box lies wholly on the other.
      sides[0][i].begin = sides[1][i].end = std::clamp(border, box[i].begin, box[i].end);
      return sides;
    }
    return std::nullopt;
  }

  void Descend(size_t index, const Box& box, uint16_t* cells) const {
    const FlatTreeNode& node = nodes_[index];
    const auto sides = node.IsLeaf() ? std::nullopt : Divide(box, node.property, node.split_value);
    if (!sides) return Fill<kNumAxes - 1>(box, index, cells);
    for (const size_t side : {0, 1}) {
      const size_t first = node.first_grandchild + 2 * side;
      const Box& half = (*sides)[side];
      const auto quarters =
          Divide(half, node.child_properties[side], node.child_split_values[side]);
      if (quarters) {
        for (const size_t k : {0, 1}) Descend(first + k, (*quarters)[k], cells);
      } else {
        // A node decides two levels at once, so a walk cannot start between them. Unless the child
        // is a leaf, these cells fall back to the node itself, which repeats its first decision.
        Fill<kNumAxes - 1>(half, node.ChildIsLeaf(side) ? first : index, cells);
      }
    }
  }

  template <size_t kAxis>
  void Fill(const Box& box, size_t node, uint16_t* cells) const {
    // Axis 0 has a stride of 1, so its slices form one contiguous run.
    if constexpr (kAxis == 0) {
      std::fill(cells + box[0].begin, cells + box[0].end, static_cast<uint16_t>(node));
    } else {
      for (size_t slice = box[kAxis].begin; slice < box[kAxis].end; ++slice) {
        Fill<kAxis - 1>(box, node, cells + slice * axes_[kAxis].stride);
      }
    }
  }

  const ManagedVector<FlatTreeNode>& nodes_;
  const size_t max_cells_;
  std::array<Axis, kNumAxes> axes_;
};

Status TreeShortcut::Init(const FlatTree& tree, uint64_t num_samples) {
  const size_t num_nodes = tree.nodes.size();
  // The cells hold node indices as uint16_t. Without a grid, cells_ stays empty and StartNode
  // returns the root.
  if (num_nodes < kMinNodes || num_nodes > UINT16_MAX || num_samples < kMinSamples) {
    return Status::Ok();
  }
  // 4096 samples allow 2048 cells; from 65536 samples on, kMaxCells is the limit.
  const auto max_cells = static_cast<size_t>(std::min(num_samples / kSamplesPerCell, kMaxCells));
  return Builder(tree, max_cells).Build(*this);
}

}  // namespace vorn
