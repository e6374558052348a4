/*
 * Grows a tree depth first from a stack of pending leaves. Each leaf owns a contiguous range of
 * sample records, and a split reorders just that range, so that its children get adjacent parts.
 * Examine first cuts a leaf along the borders of multiplier regions, and asks SplitSearch for a
 * split that saves bits only once no border is in the way. SplitLeafNode then turns the leaf into
 * an inner node and pushes its children.
 */
#include "vorn/modular/encode/tree_learning.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "vorn/modular/encode/split_search.h"

namespace vorn {
namespace {

// Leaves room for the few splits that join the trees of a frame's kinds of streams.
constexpr size_t kMaxLearnedDepth = kMaxMaTreeDepth - 8;

// Unlike a SplitCandidate, this names a property number and a value: samples whose property is at
// most `value` go below, the others above.
struct Split {
  int32_t property;
  int32_t value;
  Predictor predictor_below;
  Predictor predictor_above;
};

struct BoxOverlap {
  enum Kind { kDisjoint, kPartial, kInside } kind;
  // If partial: a split of the node's box along a border of the region.
  int32_t axis = 0;
  int32_t value = 0;
};

// Boxes are half-open. For a node with channels 0 to 3 and a region with 1 to 3, the cut is at
// value 0: channel 0 goes below, 1 and 2 above. If both axes need a cut, the stream's replaces the
// channel's, which turns up again when the children are examined. A cut lies strictly inside the
// node's box, so both children get smaller boxes that are not empty.
BoxOverlap IntersectPropertyBoxes(const StaticPropertyBox& node, const StaticPropertyBox& region) {
  BoxOverlap overlap{BoxOverlap::kInside};
  for (const int32_t axis : {property::kChannel, property::kStream}) {
    if (region.Begin(axis) >= node.End(axis) || region.End(axis) <= node.Begin(axis)) {
      return {BoxOverlap::kDisjoint};
    }
    if (region.Begin(axis) > node.Begin(axis)) {
      overlap = {BoxOverlap::kPartial, axis, static_cast<int32_t>(region.Begin(axis) - 1)};
    } else if (region.End(axis) < node.End(axis)) {
      overlap = {BoxOverlap::kPartial, axis, static_cast<int32_t>(region.End(axis) - 1)};
    }
  }
  return overlap;
}

class TreeGrower {
 public:
  TreeGrower(TreeLearningSamples& samples, float threshold, float tolerance,
             Span<const MultiplierRegion> regions)
      : samples_(samples),
        // A border is not worth a split unless splits have a price.
        forces_splits_(threshold > 0),
        regions_(regions),
        search_(samples, threshold, tolerance),
        tree_(samples.memory()),
        pending_(samples.memory()) {}

  ValueOrStatus<MaTree> GrowMaTree(const StaticPropertyBox& box) && {
    VORN_TRY(AddLeaf({0, 0, box, {0, samples_.num_records(), samples_.predictors()[0]}}));
    while (!pending_.empty()) {
      // Copied before it is popped, because examining it pushes its children onto the same stack.
      PendingSplitNode leaf = pending_.back();
      pending_.PopBack();
      VORN_TRY(Examine(leaf));
    }
    return std::move(tree_);
  }

 private:
  struct PendingSplitNode {
    size_t node;
    size_t depth;
    // The channels and streams that can reach it.
    StaticPropertyBox box;
    LeafSamples samples;
  };

  // A leaf without records still gets its node, as the parent refers to it by index, but it is
  // never examined.
  Status AddLeaf(PendingSplitNode leaf) {
    leaf.node = tree_.size();
    VORN_TRY(tree_.PushBack(MaTreeNode::Leaf(leaf.samples.predictor)));
    return leaf.samples.begin < leaf.samples.end ? pending_.PushBack(leaf) : Status::Ok();
  }

  Status Examine(PendingSplitNode& leaf) {
    const bool may_split = leaf.depth < kMaxLearnedDepth;
    // The first region in the list that touches the box decides, and later ones are not looked at.
    for (const MultiplierRegion& region : regions_) {
      const BoxOverlap overlap = IntersectPropertyBoxes(leaf.box, region.box);
      if (overlap.kind == BoxOverlap::kDisjoint) continue;
      if (overlap.kind == BoxOverlap::kPartial) {
        return may_split && forces_splits_ ? SplitAtBorder(leaf, overlap) : Status::Ok();
      }
      // If the leaf is split after all, its node is overwritten. The children's boxes lie in the
      // same region, so they get the multiplier when they are examined in turn.
      tree_[leaf.node].multiplier = region.multiplier;
      break;
    }
    return may_split ? SplitIfItPays(leaf) : Status::Ok();
  }

  // The split is exact even where the buckets are too coarse to sort the samples by it. Those then
  // stay below, and the other side keeps the multiplier 1.
  Status SplitAtBorder(const PendingSplitNode& leaf, const BoxOverlap& border) {
    const std::vector<QuantizedProperty>& properties = samples_.properties();
    const auto found =
        std::find_if(properties.begin(), properties.end(),
                     [&](const QuantizedProperty& p) { return p.number() == border.axis; });
    size_t split_at = leaf.samples.end;
    if (found != properties.end()) {
      split_at = samples_.PartitionSamples(leaf.samples.begin, leaf.samples.end,
                                           found - properties.begin(), found->Bucket(border.value));
    }
    const Predictor predictor = leaf.samples.predictor;
    return SplitLeafNode(leaf, {border.axis, border.value, predictor, predictor}, split_at);
  }

  Status SplitIfItPays(PendingSplitNode& leaf) {
    // The search also marks constant positions in `leaf.samples`. The children start as copies of
    // the leaf and inherit the marks, since a property that is constant in all samples is so in a
    // part of them.
    VORN_TRY_ASSIGN(const std::optional<SplitCandidate> best, search_.FindSplit(leaf.samples));
    if (!best) return Status::Ok();
    // The tree stores the threshold of the chosen bucket, while the records are divided by bucket
    // number. Both must describe the same boundary.
    const QuantizedProperty& chosen = samples_.properties()[best->position];
    return SplitLeafNode(leaf,
                         {chosen.number(), chosen.thresholds()[best->bucket], best->predictor_below,
                          best->predictor_above},
                         samples_.PartitionSamples(leaf.samples.begin, leaf.samples.end,
                                                   best->position, best->bucket));
  }

  Status SplitLeafNode(PendingSplitNode leaf, const Split& split, size_t split_at) {
    // The children do not exist yet, but their indices are known: in a tree of 5 nodes, the one
    // below becomes 5 and the one above 6. The two AddLeaf calls must therefore keep their order.
    tree_[leaf.node] =
        MaTreeNode::Split(split.property, split.value, tree_.size() + 1, tree_.size());
    ++leaf.depth;
    leaf.samples.below_weighted_split |= split.property == property::kWeightedError;

    PendingSplitNode below = leaf, above = leaf;
    below.samples.end = above.samples.begin = split_at;
    below.samples.predictor = split.predictor_below;
    above.samples.predictor = split.predictor_above;
    // Boxes follow only the static properties. A split at value 2 ends the lower box at 3,
    // exclusive, and starts the upper one there.
    if (split.property < property::kNumStatic) {
      below.box.End(split.property) = above.box.Begin(split.property) =
          static_cast<uint32_t>(split.value + 1);
    }
    VORN_TRY(AddLeaf(below));
    return AddLeaf(above);
  }

  TreeLearningSamples& samples_;
  const bool forces_splits_;
  const Span<const MultiplierRegion> regions_;
  SplitSearch search_;
  MaTree tree_;
  ManagedVector<PendingSplitNode> pending_;
};

}  // namespace

ValueOrStatus<MaTree> LearnMaTree(TreeLearningSamples& samples, uint64_t population,
                                  const ModularEncodeOptions& options, const StaticPropertyBox& box,
                                  Span<const MultiplierRegion> regions) {
  // The histograms count in 32 bits.
  VORN_REQUIRE(samples.num_samples() <= INT32_MAX);
  // Savings measured on a share of the samples are smaller than the real ones.
  const float share = static_cast<float>(samples.num_samples()) /
                      static_cast<float>(std::max<uint64_t>(population, 1));
  // At a share of one half, the factor is 0.1 + 0.9 * 0.5 = 0.55, and a threshold of 100 bits
  // falls to 55. The 0.1 keeps a positive threshold above 0 for tiny shares, so region borders
  // still force splits.
  const float threshold = options.split_threshold * static_cast<float>(0.1 + 0.9 * share);
  return TreeGrower(samples, threshold, options.tie_tolerance, regions).GrowMaTree(box);
}

}  // namespace vorn
