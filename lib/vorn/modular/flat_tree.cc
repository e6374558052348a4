/*
 * Specialises an MA tree for one channel and stream, then finds out whether a faster loop can
 * replace the walk. TreeFlattener resolves the static splits, packs two levels into each flat node
 * and gathers flags on the predictors and properties in use. ClassifyTree combines those flags
 * with the range of the split values to name a shape. For the lookup shapes,
 * SinglePropertyLookup::Build then turns the flat tree into a table from property value to
 * context.
 */
#include "vorn/modular/flat_tree.h"

#include <array>
#include <utility>

#include "vorn/modular/sample_properties.h"

namespace vorn {
namespace {

// With splits at both limits the table runs from -8192 to 8191, one past the highest split, which
// makes 16384 entries.
constexpr int32_t kMinLookupSplit = -8192;
constexpr int32_t kMaxLookupSplit = 8190;

// Works breadth first, with sources_ as the queue: flat node i is made from sources_[i], so an
// index into one is an index into the other. Run moves the result out, so an instance serves for
// one run.
class TreeFlattener {
 public:
  TreeFlattener(const MaTree& tree, size_t channel, size_t stream_index)
      : tree_(tree),
        static_properties_{static_cast<int32_t>(channel), static_cast<int32_t>(stream_index)},
        sources_(tree.memory()) {
    flat_.nodes = ManagedVector<FlatTreeNode>(tree.memory());
  }

  ValueOrStatus<FlatTree> Run() && {
    VORN_TRY(sources_.PushBack(SkipStaticSplits(0)));
    for (size_t i = 0; i < sources_.size(); ++i) {
      // Refers into tree_, not into sources_, so it stays valid when AppendSplit makes sources_
      // grow.
      const MaTreeNode& source = tree_[sources_[i]];
      VORN_TRY(source.IsLeaf() ? AppendLeaf(source) : AppendSplit(source));
    }
    return std::move(flat_);
  }

 private:
  // Follows the decisions that channel and stream settle, and returns the first leaf or non-static
  // split. Each index that enters sources_ has passed through here, so no flat node splits on a
  // static property.
  uint32_t SkipStaticSplits(uint32_t index) const {
    for (;;) {
      const MaTreeNode& node = tree_[index];
      if (node.IsLeaf() || node.property >= property::kNumStatic) return index;
      const bool greater = static_properties_[node.property] > node.split_value;
      index = greater ? node.greater_child : node.other_child;
    }
  }

  // Leaves first_grandchild at 0, which is what marks the flat node as a leaf.
  Status AppendLeaf(const MaTreeNode& leaf) {
    flat_.uses_weighted |= leaf.predictor == Predictor::kWeighted;
    flat_.weighted_only &= leaf.predictor == Predictor::kWeighted;
    flat_.gradient_only &= leaf.predictor == Predictor::kGradient;
    FlatTreeNode node;
    node.predictor = leaf.predictor;
    node.context = leaf.context;
    node.offset = leaf.offset;
    node.multiplier = leaf.multiplier;
    return flat_.nodes.PushBack(node);
  }

  Status AppendSplit(const MaTreeNode& split) {
    FlatTreeNode node;
    // The grandchildren are queued next, so the queue's size is the index of their first. For the
    // root it is 1 and they take 1 to 4. It cannot be 0, as the root is queued already.
    node.first_grandchild = static_cast<uint32_t>(sources_.size());
    node.property = UseProperty(split.property);
    node.split_value = split.split_value;
    for (const size_t side : {0, 1}) {
      const uint32_t index = SkipStaticSplits(side == 0 ? split.greater_child : split.other_child);
      const MaTreeNode& child = tree_[index];
      // For a leaf both entries stay the same, so the outcome of the comparison on its padding
      // property does not matter.
      std::array<uint32_t, 2> grandchildren = {index, index};
      if (!child.IsLeaf()) {
        node.child_properties[side] = UseProperty(child.property);
        node.child_split_values[side] = child.split_value;
        grandchildren = {SkipStaticSplits(child.greater_child),
                         SkipStaticSplits(child.other_child)};
      }
      // The greater side must be queued first, because the walk adds 2 to first_grandchild for the
      // other side.
      VORN_TRY(sources_.Append(grandchildren));
    }
    return flat_.nodes.PushBack(node);
  }

  // Must be called for child splits as well as top ones, since a child packed into its parent gets
  // no flat node of its own. The cast relies on numbers below property::kCount, which is 256.
  // Property 21 needs (21 - 16) / 4 + 1 = 2 references.
  uint8_t UseProperty(int32_t number) {
    flat_.uses_weighted |= number == property::kWeightedError;
    flat_.weighted_only &= number == property::kWeightedError;
    flat_.gradient_only &= number == property::kGradient;
    flat_.uses_rare_properties |= SampleProperties::IsRare(number);
    flat_.num_references = std::max(flat_.num_references, property::NumReferencesFor(number));
    return static_cast<uint8_t>(number);
  }

  const MaTree& tree_;
  // Indexed by property number, so the channel has to come before the stream.
  const std::array<int32_t, property::kNumStatic> static_properties_;
  // For each flat node, made or still to be made, the node of `tree_` that it starts from.
  ManagedVector<uint32_t> sources_;
  FlatTree flat_;
};

// The lowest and the highest split value; zeros for a sole leaf.
std::pair<int32_t, int32_t> SplitValueRange(const FlatTree& tree) {
  int32_t lowest = tree.nodes[0].split_value;
  int32_t highest = lowest;
  const auto include = [&](int32_t value) {
    lowest = std::min(lowest, value);
    highest = std::max(highest, value);
  };
  for (const FlatTreeNode& node : tree.nodes) {
    // The unused split value of a leaf is 0 and could widen the range; the same holds for a leaf
    // child below.
    if (node.IsLeaf()) continue;
    include(node.split_value);
    for (const size_t side : {0, 1}) {
      if (!node.ChildIsLeaf(side)) include(node.child_split_values[side]);
    }
  }
  return {lowest, highest};
}

// The table stores nothing but contexts, so an offset or multiplier at a leaf rules it out. Splits
// keep the default offset and multiplier and pass the test.
bool FitsLookup(const FlatTree& tree) {
  const auto [lowest, highest] = SplitValueRange(tree);
  return lowest >= kMinLookupSplit && highest <= kMaxLookupSplit &&
         std::all_of(tree.nodes.begin(), tree.nodes.end(),
                     [](const FlatTreeNode& node) { return node.IsPlain(); });
}

}  // namespace

ValueOrStatus<FlatTree> FlattenTreeForChannel(const MaTree& tree, size_t channel,
                                              size_t stream_index) {
  VORN_REQUIRE(!tree.empty());
  return TreeFlattener(tree, channel, stream_index).Run();
}

TreeShape ClassifyTree(const FlatTree& tree) {
  const FlatTreeNode& root = tree.nodes[0];
  if (root.IsLeaf() && root.predictor == Predictor::kZero) return TreeShape::kZeroLeaf;
  // A tree has at least one leaf, so the two flags cannot both be true here.
  if (!(tree.gradient_only || tree.weighted_only) || !FitsLookup(tree)) return TreeShape::kGeneral;
  // A sole weighted leaf comes here too; its table has two entries with the same context.
  if (tree.weighted_only) return TreeShape::kWeightedLookup;
  return root.IsLeaf() ? TreeShape::kGradientLeaf : TreeShape::kGradientLookup;
}

ValueOrStatus<SinglePropertyLookup> SinglePropertyLookup::Build(const FlatTree& tree) {
  VORN_ASSERT((tree.gradient_only || tree.weighted_only) && FitsLookup(tree));
  const auto [lowest, highest] = SplitValueRange(tree);
  SinglePropertyLookup lookup;
  lookup.first_ = lowest;
  // The lowest value that is above every split. With splits at -3 and 5 the table covers -3 to 6,
  // ten entries.
  lookup.last_ = highest + 1;
  VORN_TRY_ASSIGN(lookup.contexts_, ManagedArray<uint32_t>::Create(
                                        tree.nodes.memory(), lookup.last_ - lookup.first_ + 1));

  // Each range of values is split further until it reaches a leaf.
  struct Range {
    int32_t first, last;
    uint32_t node;
  };
  ManagedVector<Range> pending(tree.nodes.memory());
  VORN_TRY(pending.PushBack({lookup.first_, lookup.last_, 0}));
  // Both ends of a range are inclusive. Splitting -3 to 6 at 5 gives 6 to 6 for greater and -3 to
  // 5 for other. A split value outside the range leaves one side empty, and an empty range stays
  // empty when split again.
  const auto split = [](const Range& range, int32_t value, uint32_t greater, uint32_t other) {
    return std::array<Range, 2>{{{std::max(range.first, value + 1), range.last, greater},
                                 {range.first, std::min(range.last, value), other}}};
  };
  while (!pending.empty()) {
    const Range range = pending.back();
    pending.PopBack();
    // Such a path contradicts itself, and filling from it would use a count of zero or less.
    if (range.first > range.last) continue;
    const FlatTreeNode& node = tree.nodes[range.node];
    if (node.IsLeaf()) {
      std::fill_n(&lookup.contexts_[range.first - lowest], range.last - range.first + 1,
                  node.context);
      continue;
    }
    // Here `node` holds the first of a side's two grandchildren, not yet the node where the range
    // continues.
    const auto sides =
        split(range, node.split_value, node.first_grandchild, node.first_grandchild + 2);
    for (const size_t i : {0, 1}) {
      const Range& side = sides[i];
      // A leaf child is cut at its padding value 0, and both parts then reach copies of the same
      // leaf.
      VORN_TRY(pending.Append(split(side, node.child_split_values[i], side.node, side.node + 1)));
    }
  }
  return lookup;
}

}  // namespace vorn
