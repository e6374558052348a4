/*
 * Checks how decision trees are read from and turned into entropy-coded tokens, and which trees
 * the encoder predefines. Split and Leaf spell out one node's tokens, and ReadTree joins them,
 * codes them and runs the decoder on the result. Nodes are listed breadth first, with the child
 * for greater values ahead of its sibling, so a list has to follow that order to mean the tree
 * intended.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "modular/stream_helpers.h"
#include "vorn/modular/decode/modular_code.h"
#include "vorn/modular/encode/predefined_trees.h"

namespace vorn::test {
namespace {

using ::testing::ElementsAre;

// The values that describe a node in the stream.
using NodeTokens = std::vector<EntropyToken>;

NodeTokens Split(uint32_t number, int32_t value) {
  // Each pair is a context and a value. The property is stored plus 1, because 0 in that place
  // marks a leaf.
  return {{1, number + 1}, {0, ZigZagEncode(value)}};
}
NodeTokens Leaf(uint32_t predictor = 0, uint32_t exponent = 0, uint32_t mantissa = 0) {
  // The multiplier is (mantissa + 1) << exponent. Exponent 30 with mantissa 0 gives 2^30, which is
  // valid; mantissa 1 gives 2^31, which is not.
  return {{1, 0}, {2, predictor}, {3, 0}, {4, exponent}, {5, mantissa}};
}

Status ReadTree(const std::vector<NodeTokens>& nodes, uint64_t node_limit = 1 << 20) {
  NodeTokens tokens;
  for (const NodeTokens& node : nodes) tokens.insert(tokens.end(), node.begin(), node.end());
  BitWriter writer(DefaultMemoryManager());
  WriteWithOwnCode(tokens, kNumMaTreeContexts, writer);
  BitReader reader(writer.Bytes());
  return DecodeMaTree(DefaultMemoryManager(), reader, node_limit).status();
}

std::vector<NodeTokens> Chain(int depth) {
  std::vector<NodeTokens> nodes = {Split(6, 0)};
  // Each new split is the greater child of the one before, and its rising value leaves both sides
  // possible. A chain has 2 * depth + 1 nodes.
  for (int i = 1; i < depth; ++i) nodes.insert(nodes.end(), {Split(6, i), Leaf()});
  nodes.insert(nodes.end(), {Leaf(), Leaf()});
  return nodes;
}

TEST(MaTree, ReaderAcceptsExactlyTheValidTrees) {
  const NodeTokens leaf = Leaf();
  // A split must leave values on both sides within the range that its ancestors allow. Below "6 >
  // 5", a split at 6 still separates 6 from 7 and up, while one at 5 or 2 has nothing on its lower
  // side. Other branches do not count, so siblings may split alike.
  const struct {
    const char* name;
    std::vector<NodeTokens> nodes;
    bool valid;
  } cases[] = {
      {"last property", {Split(255, 0), leaf, leaf}, true},
      {"unknown property", {Split(256, 0), leaf, leaf}, false},
      {"unknown predictor", {Leaf(14)}, false},
      {"largest multipliers", {Split(2, 0), Leaf(0, 30, 0), Leaf(0, 0, INT32_MAX - 1)}, true},
      {"multiplier 2^31", {Leaf(0, 30, 1)}, false},
      {"exponent 31", {Leaf(0, 31, 0)}, false},
      {"nothing is greater", {Split(0, INT32_MAX), leaf, leaf}, false},
      {"narrowest ranges", {Split(6, 5), Split(6, 6), Split(6, 4), leaf, leaf, leaf, leaf}, true},
      {"greater side repeats the split", {Split(6, 5), Split(6, 5), leaf, leaf, leaf}, false},
      {"other side repeats the split", {Split(6, 5), leaf, Split(6, 5), leaf, leaf}, false},
      {"siblings split alike",
       {Split(6, 5), Split(7, 1), Split(7, 1), leaf, leaf, leaf, leaf},
       true},
      {"contradicts its grandparent",
       {Split(6, 5), Split(7, 1), leaf, leaf, Split(6, 2), leaf, leaf},
       false},
      {"deepest", Chain(2048), true},
      {"too deep", Chain(2049), false},
      {"only splits can be coded", {Split(1, 1)}, false},
  };
  // The exact code 1 is required, so another kind of failure does not pass for a refusal.
  for (const auto& c : cases) EXPECT_EQ(ReadTree(c.nodes).code(), c.valid ? 0 : 1) << c.name;

  EXPECT_OK(ReadTree({leaf}, 0));
  // The limit leaves out the root: three nodes pass with 2 and fail with 1, and a lone leaf passes
  // with 0.
  EXPECT_OK(ReadTree(Chain(1), 2));
  EXPECT_ERROR(ReadTree(Chain(1), 1));
}

TEST(MaTree, IsTokenizedBreadthFirst) {
  const MaTree tree =
      TreeOf({MaTreeNode::Split(9, -3, 4, 1), MaTreeNode::Leaf(Predictor::kNorth, -1, 12),
              MaTreeNode::Leaf(Predictor::kWest), MaTreeNode::Leaf(Predictor::kSelect),
              MaTreeNode::Split(2, 1, 3, 2)});
  TokenStream tokens(DefaultMemoryManager());
  const MaTree coded = Must(TokenizeMaTree(tree, &tokens));
  std::vector<uint32_t> values;
  for (const EntropyToken& token : tokens) values.push_back(token.value);
  // The root gives 9 + 1 and the zigzag code 5 of -3. Its greater child, node 4, comes next, then
  // the leaf at node 1, whose multiplier 12 = (2 + 1) << 2 becomes exponent 2 and mantissa 2.
  EXPECT_THAT(values, ElementsAre(10, 5, 3, 2, 0, 2, 1, 2, 2, 0, 4, 0, 0, 0, 0, 1, 0, 0, 0));
  EXPECT_EQ(coded[1].greater_child, 3u);
  // Leaves get their contexts in the new order, so the third leaf has context 2.
  EXPECT_EQ(coded[4].context, 2u);

  // Both children are the node itself, so following them would not end.
  EXPECT_ERROR(TokenizeMaTree(TreeOf({MaTreeNode::Split(9, 0, 0, 0)}), &tokens).status());
}

// W + N - NW reaches 2 max - min, and the differences, the reference residuals among them, reach
// max - min. Neighbours beyond the edges are 0, so the range counts as if it held 0.
TEST(PredefinedTree, GrowsWithTheImageAndScalesWithItsDepth) {
  using Kind = ModularTreeKind;
  constexpr SampleRange kBytes = {0, 255};
  constexpr int32_t k30 = 1 << 30;
  // The 32-bit rows sit on either side of the limit. A maximum of 2^30 - 1 gives 2 * max - 0 =
  // 2^31 - 2, which fits, and 2^30 gives 2^31, which does not. With a reference the root tests
  // property 18, a difference, so 2^30 - 1 + 2^30 = 2^31 - 1 still fits.
  const struct {
    Kind kind;
    uint64_t samples;
    int bit_depth, references;
    SampleRange range;
    size_t nodes;
    int property, second_split;
  } cases[] = {
      {Kind::kWeightedFixed, 8193, 8, 0, kBytes, 67, 15, 47},
      {Kind::kWeightedFixed, 8192, 12, 0, kBytes, 7, 15, 94},
      {Kind::kGradientFixed, 16384, 16, 0, kBytes, 67, 9, 752},
      {Kind::kGradientFixed, 4096, 8, 1, kBytes, 3, 18, 0},
      {Kind::kGradientFixed, 512, 8, 0, kBytes, 1, -1, 0},
      {Kind::kMetadataFixed, 1024, 8, 0, kBytes, 27, 0, 2},
      {Kind::kMetadataFixed, 1023, 8, 0, kBytes, 1, -1, 0},
      // Where the property can leave 32 bits, the tree is its root alone.
      {Kind::kGradientFixed, 16384, 32, 0, {1, k30 - 1}, 67, 9, 752},
      {Kind::kGradientFixed, 16384, 32, 0, {1, k30}, 1, -1, 0},
      {Kind::kGradientFixed, 16384, 32, 0, {-k30, -1}, 67, 9, 752},
      {Kind::kGradientFixed, 16384, 32, 0, {-k30 - 1, -1}, 1, -1, 0},
      {Kind::kGradientFixed, 16384, 32, 1, {-k30, k30 - 1}, 67, 18, 752},
      {Kind::kGradientFixed, 16384, 32, 1, {-k30 - 1, k30 - 1}, 1, -1, 0},
      {Kind::kWeightedFixed, 16384, 32, 0, {INT32_MIN, INT32_MAX}, 67, 15, 752},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.samples << " " << c.range.min << " " << c.range.max);
    const MaTree tree = Must(BuildPredefinedTree(DefaultMemoryManager(), c.kind, c.samples,
                                                 c.bit_depth, c.references, c.range));
    ASSERT_EQ(tree.size(), c.nodes);
    EXPECT_EQ(tree[0].property, c.property);
    // For a tree of one leaf this lookup needs greater_child to be 0, so that it lands on the root
    // itself.
    EXPECT_EQ(tree[tree[0].greater_child].split_value, c.second_split);
  }
}

}  // namespace
}  // namespace vorn::test
