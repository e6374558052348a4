/*
 * Reads a decision tree and then the entropy code for its leaves. The tree comes through an
 * entropy code of its own, as a flat list in which splits refer to later nodes, and is validated
 * before use. ReadModularCode needs the finished tree first, because its contexts set the size of
 * the code that follows.
 */
#include "vorn/modular/decode/modular_code.h"

#include <algorithm>
#include <array>
#include <utility>

#include "vorn/entropy/decode/context_reader.h"

namespace vorn {
namespace {

constexpr uint32_t kMaxMultiplierExponent = 30;

ValueOrStatus<MaTreeNode> ReadLeaf(ContextReader& stream, uint32_t context) {
  const uint32_t predictor = stream.Read(kPredictorContext);
  VORN_REQUIRE(predictor < kNumPredictors);
  const int32_t offset = stream.ReadSigned(kOffsetContext);
  const uint32_t exponent = stream.Read(kMultiplierExponentContext);
  VORN_REQUIRE(exponent <= kMaxMultiplierExponent);
  const uint32_t mantissa = stream.Read(kMultiplierMantissaContext);
  // Keeps the multiplier (mantissa + 1) << exponent below 2^31. Exponent 2 with mantissa 4 gives
  // 20; exponent 30 allows only mantissa 0. The check on the exponent must come first, or the
  // shift count here could wrap.
  VORN_REQUIRE(mantissa < (1u << (31 - exponent)) - 1);

  MaTreeNode leaf =
      MaTreeNode::Leaf(static_cast<Predictor>(predictor), offset, (mantissa + 1) << exponent);
  leaf.context = context;
  return leaf;
}

// Fails if the tree is too deep, or if the splits above a node leave no value that could reach it.
// Depth first, so that one range per property is all there is to keep.
Status ValidateTree(const MaTree& tree) {
  // Both ends are inclusive.
  struct Range {
    int32_t low = INT32_MIN;
    int32_t high = INT32_MAX;
  };
  // A split on the way to the current node, with the range its property had before it, to be put
  // back once both children are done.
  struct Ancestor {
    const MaTreeNode* split;
    Range range_before;
    bool in_other_child;
  };
  std::array<Range, property::kCount> ranges;
  ManagedVector<Ancestor> path(tree.memory());

  for (const MaTreeNode* node = &tree[0];;) {
    for (; !node->IsLeaf(); node = &tree[node->greater_child]) {
      Range& range = ranges[node->property];
      // Both children must keep at least one value: in the range 0 to 5, a split at 5 would leave
      // nothing greater. It also keeps `split_value + 1` from overflowing.
      VORN_REQUIRE(range.low <= node->split_value && node->split_value < range.high);
      VORN_REQUIRE(path.size() < kMaxMaTreeDepth);
      VORN_TRY(path.PushBack({node, range, false}));
      range.low = node->split_value + 1;
    }
    // Climbs past the splits whose two children are both done, restoring their ranges from the
    // innermost outwards.
    for (; !path.empty() && path.back().in_other_child; path.PopBack()) {
      ranges[path.back().split->property] = path.back().range_before;
    }
    if (path.empty()) return Status::Ok();

    Ancestor& parent = path.back();
    parent.in_other_child = true;
    // Starts from the saved range, since the current one was narrowed for the greater child.
    ranges[parent.split->property] = {parent.range_before.low, parent.split->split_value};
    node = &tree[parent.split->other_child];
  }
}

}  // namespace

ValueOrStatus<MaTree> DecodeMaTree(const VornMemoryManager* memory, BitReader& reader,
                                   uint64_t node_limit) {
  ContextReader stream(reader);
  VORN_TRY(stream.Begin(memory, kNumMaTreeContexts));
  // A code that can only announce splits describes a tree without end.
  VORN_REQUIRE(stream.HistogramOf(kPropertyContext).sole_symbol <= 0);

  const uint64_t limit = std::min<uint64_t>(node_limit, kMaxMaTreeNodes);
  MaTree tree(memory);
  uint32_t num_leaves = 0;
  // Each split announces two more nodes at the next free places, so children come after their
  // parent and have no other. A split root announces nodes 1 and 2; if node 1 splits, it announces
  // 3 and 4. The loop ends when all announced nodes are read.
  for (size_t num_announced = 1; tree.size() < num_announced;) {
    VORN_REQUIRE(reader.CheckInBounds() && tree.size() <= limit);
    const uint32_t property_plus_one = stream.Read(kPropertyContext);
    // Zero marks a leaf, and n stands for property n - 1.
    VORN_REQUIRE(property_plus_one <= uint32_t{property::kCount});
    if (property_plus_one == 0) {
      VORN_TRY_ASSIGN(const MaTreeNode leaf, ReadLeaf(stream, num_leaves++));
      VORN_TRY(tree.PushBack(leaf));
    } else {
      VORN_TRY(tree.PushBack(MaTreeNode::Split(static_cast<int32_t>(property_plus_one - 1),
                                               stream.ReadSigned(kSplitValueContext), num_announced,
                                               num_announced + 1)));
      num_announced += 2;
    }
  }
  // By now each announced child exists, so ValidateTree can follow the links without checking
  // indices.
  VORN_TRY(ValidateTree(tree));
  VORN_TRY(stream.CheckFinalState());
  return tree;
}

Status ReadModularCode(const VornMemoryManager* memory, BitReader& reader, uint64_t node_limit,
                       ModularCode* code) {
  VORN_TRY_ASSIGN(MaTree tree, DecodeMaTree(memory, reader, node_limit));
  VORN_TRY(ReadEntropyCode(memory, reader, NumTreeContexts(tree), &code->code, &code->context_map));
  code->tree = std::move(tree);
  return Status::Ok();
}

}  // namespace vorn
