// An MA tree specialised for one channel: decisions on the static properties are already taken, and
// each node covers two levels, which halves the chain of dependent loads in a walk.

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "vorn/base/managed_array.h"
#include "vorn/base/managed_vector.h"
#include "vorn/modular/ma_tree.h"

namespace vorn {

struct FlatTreeNode {
  bool IsLeaf() const { return first_grandchild == 0; }
  bool ChildIsLeaf(size_t side) const { return child_properties[side] < property::kNumStatic; }
  // Whether the residual is simply added to the prediction.
  bool IsPlain() const { return offset == 0 && multiplier == 1; }

  // A split and those of its greater and its other child. The four grandchildren lie side by side,
  // "greater" before "other". A child that is a leaf counts as a split on property 0 with that leaf
  // on both sides.
  uint32_t first_grandchild = 0;
  int32_t split_value = 0;
  int32_t child_split_values[2] = {};
  uint8_t property = 0;
  uint8_t child_properties[2] = {};

  // As in MaTreeNode.
  Predictor predictor = Predictor::kZero;
  uint32_t context = 0;
  int32_t offset = 0;
  uint32_t multiplier = 1;
};

struct FlatTree {
  ManagedVector<FlatTreeNode> nodes;
  // How many earlier channels its properties reach back to.
  size_t num_references = 0;
  // Whether any split needs more than SampleProperties always computes.
  bool uses_rare_properties = false;
  // As a predictor, or for its error.
  bool uses_weighted = false;
  // All leaves have that predictor, and all splits are on the property that goes with it.
  bool weighted_only = true;
  bool gradient_only = true;
};

ValueOrStatus<FlatTree> FlattenTreeForChannel(const MaTree& tree, size_t channel,
                                              size_t stream_index);

// The trees that have a faster loop than the walk.
enum class TreeShape {
  // One leaf that predicts zero, with any offset and multiplier.
  kZeroLeaf,
  // One plain leaf with the gradient predictor.
  kGradientLeaf,
  // Plain leaves of one predictor, and splits within the range of a SinglePropertyLookup.
  kGradientLookup,
  kWeightedLookup,
  kGeneral,
};

TreeShape ClassifyTree(const FlatTree& tree);

// Only the end of the walk is a branch: which way a split goes cannot be foreseen.
VORN_INLINE const FlatTreeNode& FindLeaf(const FlatTreeNode* nodes, size_t start,
                                         const int32_t* properties) {
  const FlatTreeNode* node = nodes + start;
  while (!node->IsLeaf()) {
    const size_t top = properties[node->property] <= node->split_value;
    const size_t greater = properties[node->child_properties[0]] <= node->child_split_values[0];
    const size_t other = properties[node->child_properties[1]] <= node->child_split_values[1];
    const size_t by_side = greater + 2 * other;
    node = (nodes + node->first_grandchild + 2 * top) + (by_side >> top & 1);
  }
  return *node;
}

// A table that replaces the walk for a tree that splits on one property only.
class SinglePropertyLookup {
 public:
  // `tree` has one of the two lookup shapes.
  static ValueOrStatus<SinglePropertyLookup> Build(const FlatTree& tree);

  // The table as a value that a loop can keep in registers.
  struct View {
    VORN_INLINE uint32_t Context(int64_t value) const {
      return contexts[std::min(std::max(value, first), last) - first];
    }

    const uint32_t* contexts;
    int64_t first;
    int64_t last;
  };
  View view() const { return {contexts_.data(), first_, last_}; }

 private:
  // From the lowest split value to one past the highest; values beyond behave like these two.
  int32_t first_ = 0;
  int32_t last_ = 0;
  ManagedArray<uint32_t> contexts_;
};

}  // namespace vorn
