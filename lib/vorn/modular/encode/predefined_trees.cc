/*
 * Builds MA trees without learning. BuildPredefinedTree has PredefinedNodes pick the nodes for a
 * kind of stream and hands them to the tree, whose failure it passes on. Metadata gets a single
 * leaf or a constant table, while the weighted and gradient kinds get a balanced tree that
 * BuildFixedThresholdTree sizes by the number of samples. No state is kept between calls.
 */
#include "vorn/modular/encode/predefined_trees.h"

#include <algorithm>
#include <vector>

#include "vorn/base/integer_math.h"
#include "vorn/base/span.h"

namespace vorn {
namespace {

constexpr uint64_t kMinSamplesForMetadataTree = 1024;

// Leaves with the same predictor are still worth splitting apart, because each leaf of an MA tree
// gives the entropy coder a context of its own.
constexpr MaTreeNode kZeroLeaf = MaTreeNode::Leaf(Predictor::kZero);
constexpr MaTreeNode kWestLeaf = MaTreeNode::Leaf(Predictor::kWest);
constexpr MaTreeNode kGradientLeaf = MaTreeNode::Leaf(Predictor::kGradient);

// Channels 0 and 1 are the chroma-from-luma factors, 2 has the transform kinds in its first row and
// the quantisation values in its second, and 3 is the filter's sharpness.
constexpr MaTreeNode kMetadataTree[] = {
    /* 0 */ MaTreeNode::Split(property::kChannel, 1, 1, 2),
    /* 1 */ MaTreeNode::Split(property::kChannel, 2, 3, 4),
    /* 2 */ MaTreeNode::Split(property::kChannel, 0, 5, 6),
    /* 3 */ MaTreeNode::Split(property::kNorth, 3, 21, 22),
    /* 4 */ MaTreeNode::Split(property::kY, 0, 7, 8),
    /* 5 */ kGradientLeaf,
    /* 6 */ kGradientLeaf,
    /* 7 */ MaTreeNode::Split(property::kWest, 5, 9, 10),
    /* 8 */ MaTreeNode::Split(property::kWest, 5, 15, 16),
    /* 9 */ MaTreeNode::Split(property::kWest, 11, 11, 12),
    /* 10 */ MaTreeNode::Split(property::kWest, 3, 13, 14),
    /* 11 */ kWestLeaf,
    /* 12 */ kWestLeaf,
    /* 13 */ kWestLeaf,
    /* 14 */ kWestLeaf,
    /* 15 */ MaTreeNode::Split(property::kWest, 11, 17, 18),
    /* 16 */ MaTreeNode::Split(property::kWest, 3, 19, 20),
    /* 17 */ kZeroLeaf,
    /* 18 */ kZeroLeaf,
    /* 19 */ kZeroLeaf,
    /* 20 */ kZeroLeaf,
    /* 21 */ MaTreeNode::Split(property::kWest, 3, 23, 24),
    /* 22 */ MaTreeNode::Split(property::kWest, 3, 25, 26),
    /* 23 */ kZeroLeaf,
    /* 24 */ kZeroLeaf,
    /* 25 */ kZeroLeaf,
    /* 26 */ kZeroLeaf,
};

// A balanced tree over the thresholds, breadth first.
std::vector<MaTreeNode> BuildFixedThresholdTree(int32_t split_property, Predictor predictor,
                                                uint64_t num_samples, int bit_depth,
                                                const SampleRange& samples) {
  // A decoder with wider arithmetic could take another branch on a wrapped value, so such a
  // property is not split on at all.
  if (PropertyCanWrap(split_property, samples)) return {MaTreeNode::Leaf(predictor)};
  // Each halving of the image below 2^14 samples leaves eight more thresholds in one leaf.
  constexpr uint32_t kLog2SamplesForFullTree = 14;
  // A count of 0 is treated as large and gives the full tree.
  const uint32_t log2_samples = num_samples == 0 ? kLog2SamplesForFullTree : CeilLog2(num_samples);
  // With 2^12 samples this is 16: the 33 thresholds are split once, at the middle one, and the 16
  // on either side stay in leaves. From 2^14 on it is 0 and every threshold gets a split. At 2^9
  // it is 40, so the root is a leaf.
  const size_t max_unsplit =
      8 * (kLog2SamplesForFullTree - std::min(log2_samples, kLog2SamplesForFullTree));
  // Up to 11 bits the thresholds stay as they are; at 12 bits they double, and from 15 bits on
  // they are multiplied by 16.
  const int32_t scale = 1 << std::clamp(bit_depth - 11, 0, 4);

  struct Thresholds {
    size_t first, end;
  };
  std::vector<Thresholds> pending = {{0, kFixedTreeThresholds.size()}};
  std::vector<MaTreeNode> nodes;
  // Node i is made from range i, so the two lists stay in step and the loop ends once each range
  // has its node.
  while (nodes.size() < pending.size()) {
    // This must be a copy, since the pushes below can move the vector's storage.
    const auto [first, end] = pending[nodes.size()];
    if (end - first <= max_unsplit) {
      nodes.push_back(MaTreeNode::Leaf(predictor));
      continue;
    }
    const size_t middle = (first + end) / 2;
    // The children's indices are the places that the next two pushes fill. The upper range goes
    // first because the first child takes the values above the threshold.
    nodes.push_back(MaTreeNode::Split(split_property, kFixedTreeThresholds[middle] * scale,
                                      pending.size(), pending.size() + 1));
    pending.push_back({middle + 1, end});
    pending.push_back({first, middle});
  }
  return nodes;
}

std::vector<MaTreeNode> PredefinedNodes(ModularTreeKind kind, uint64_t num_samples, int bit_depth,
                                        bool has_references, const SampleRange& samples) {
  switch (kind) {
    // A learned tree has no fixed nodes, so this falls through to the empty list at the end.
    case ModularTreeKind::kLearned:
      break;
    case ModularTreeKind::kZeroLeaf:
    case ModularTreeKind::kMetadataZeroLeaf:
      return {kZeroLeaf};
    case ModularTreeKind::kMetadataLeftLeaf:
      return {kWestLeaf};
    case ModularTreeKind::kMetadataFixed:
      if (num_samples < kMinSamplesForMetadataTree) return {kWestLeaf};
      return {std::begin(kMetadataTree), std::end(kMetadataTree)};
    case ModularTreeKind::kWeightedFixed:
      return BuildFixedThresholdTree(property::kWeightedError, Predictor::kWeighted, num_samples,
                                     bit_depth, samples);
    case ModularTreeKind::kGradientFixed:
      // With properties of earlier channels at hand, the split is on the absolute residual of the
      // first reference rather than on the local gradient.
      return BuildFixedThresholdTree(
          has_references ? property::kFirstReference + property::kReferenceAbsResidual
                         : property::kGradient,
          Predictor::kGradient, num_samples, bit_depth, samples);
  }
  return {};
}

}  // namespace

ValueOrStatus<MaTree> BuildPredefinedTree(const VornMemoryManager* memory, ModularTreeKind kind,
                                          uint64_t num_samples, int bit_depth,
                                          int32_t previous_channel_properties,
                                          const SampleRange& samples) {
  MaTree tree(memory);
  VORN_TRY(tree.Assign(
      PredefinedNodes(kind, num_samples, bit_depth, previous_channel_properties > 0, samples)));
  return tree;
}

}  // namespace vorn
