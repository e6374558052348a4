/*
 * Walks the tree from its root in breadth-first order, writing tokens for each node and building a
 * renumbered copy as it goes. The copy doubles as the queue of the walk: a node enters it with the
 * child indices of the input and gets its new ones when its turn comes. Leaves take their contexts
 * in that same order.
 */
#include "vorn/modular/encode/tree_tokens.h"

#include "vorn/base/integer_math.h"

namespace vorn {
namespace {

Status TokenizeLeaf(const MaTreeNode& leaf, TokenStream* tokens) {
  const auto predictor = static_cast<uint32_t>(leaf.predictor);
  // A multiplier of zero has no lowest set bit to count, and its mantissa would wrap below zero.
  VORN_REQUIRE(predictor < kNumPredictors && leaf.multiplier >= 1 && leaf.multiplier <= INT32_MAX);
  // The multiplier is coded as (mantissa + 1) << exponent: 12 gives exponent 2 and mantissa 2.
  const uint32_t exponent = CountTrailingZeros(leaf.multiplier);
  const EntropyToken fields[] = {{kPredictorContext, predictor},
                                 {kOffsetContext, ZigZagEncode(leaf.offset)},
                                 {kMultiplierExponentContext, exponent},
                                 {kMultiplierMantissaContext, (leaf.multiplier >> exponent) - 1}};
  return tokens->Append(fields);
}

}  // namespace

ValueOrStatus<MaTree> TokenizeMaTree(const MaTree& tree, ManagedVector<EntropyToken>* tokens) {
  VORN_REQUIRE(!tree.empty() && tree.size() <= kMaxMaTreeNodes);
  // Serves as its own queue: nodes that are yet to be visited still point into `tree`.
  MaTree coded(tree.memory());
  VORN_TRY(coded.Reserve(tree.size()));
  coded.PushBackReserved(tree[0]);

  uint32_t num_leaves = 0;
  for (size_t i = 0; i < coded.size(); ++i) {
    // A copy, because coded[i] is overwritten below while the old child indices are still needed.
    const MaTreeNode node = coded[i];
    VORN_REQUIRE(node.property >= MaTreeNode::kLeaf && node.property < property::kCount);
    // A leaf, whose property is -1, becomes token 0, and property p becomes p + 1.
    VORN_TRY(tokens->PushBack({kPropertyContext, static_cast<uint32_t>(node.property + 1)}));
    if (node.IsLeaf()) {
      VORN_TRY(TokenizeLeaf(node, tokens));
      coded[i].context = num_leaves++;
      continue;
    }
    VORN_TRY(tokens->PushBack({kSplitValueContext, ZigZagEncode(node.split_value)}));
    // The children are appended right after this, greater first, so the current size is the index
    // of the first: 1 and 2 for the root.
    coded[i] = MaTreeNode::Split(node.property, node.split_value, coded.size(), coded.size() + 1);
    for (const uint32_t child : {node.greater_child, node.other_child}) {
      // The size check keeps the pushes within the reserved space and ends the walk if child links
      // form a cycle.
      VORN_REQUIRE(child < tree.size() && coded.size() < tree.size());
      coded.PushBackReserved(tree[child]);
    }
  }
  VORN_REQUIRE(coded.size() == tree.size());
  return coded;
}

}  // namespace vorn
