// Every loop of the tokeniser and of the decoder, each against the reference model.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <tuple>

#include "modular/reference_model.h"
#include "modular/stream_helpers.h"
#include "vorn/modular/encode/channel_tokens.h"
#include "vorn/modular/encode/weighted_parameter_sets.h"
#include "vorn/modular/flat_tree.h"
#include "vorn/modular/tree_shortcut.h"

namespace vorn::test {
namespace {

using ::testing::ElementsAre;

// Shared by the model, the tokeniser and the decoder, which must agree because trees can split on
// it as property 1. It lies inside the range of 0 to 5 that random splits on that property start
// from, so such a split can go either way.
constexpr int kStream = 3;

// What random trees are drawn from. A number listed twice in properties is picked twice as often,
// depth is the largest number of splits on a path, and plain leaves get a predictor but no offset
// or multiplier.
struct TreeFamily {
  const char* name;
  std::vector<int32_t> properties;
  std::vector<int> predictors;
  int depth;
  bool plain;
};

std::vector<int> UpTo(int end) {
  std::vector<int> numbers(end);
  std::iota(numbers.begin(), numbers.end(), 0);
  return numbers;
}

using Ranges = std::map<int32_t, std::pair<int32_t, int32_t>>;

// Fills nodes[node] and appends its descendants. The node is passed as an index because the resize
// below can move the vector, and ranges is passed by value so that what one branch narrows does
// not reach its siblings.
void GrowRandomly(const TreeFamily& family, size_t node, int depth, Ranges ranges, Random& random,
                  std::vector<MaTreeNode>& nodes) {
  const int32_t number = family.properties[random.Below(family.properties.size())];
  // Copies the pair rather than referring into the map, so low and high keep their values when
  // ranges[number] is overwritten for the first child. Properties below 4 are channel, stream, y
  // and x, which are not negative.
  const auto [low, high] =
      ranges.try_emplace(number, number < 4 ? 0 : -24, number < 4 ? 5 : 24).first->second;
  // An exhausted range ends the branch too, as a further split on this property would have one
  // side that nothing reaches. Below the second level, one node in six stops early, which makes
  // the trees uneven.
  if (depth == family.depth || low >= high || (depth > 1 && random.OneIn(6))) {
    const auto predictor =
        static_cast<Predictor>(family.predictors[random.Below(family.predictors.size())]);
    nodes[node] = family.plain
                      ? MaTreeNode::Leaf(predictor)
                      : MaTreeNode::Leaf(predictor, random.OneIn(2) ? 0 : random.Int(-3, 3),
                                         random.Int(1, 4));
    return;
  }
  // Staying below high leaves both sides a value: a split of -24 to 24 at 3 passes on 4 to 24 and
  // -24 to 3.
  const int32_t value = random.Int(low, high - 1);
  const size_t greater = nodes.size();
  nodes.resize(greater + 2);
  nodes[node] = MaTreeNode::Split(number, value, greater, greater + 1);
  ranges[number] = {value + 1, high};
  GrowRandomly(family, greater, depth + 1, ranges, random, nodes);
  ranges[number] = {low, value};
  GrowRandomly(family, greater + 1, depth + 1, ranges, random, nodes);
}

MaTree RandomTree(const TreeFamily& family, Random& random) {
  std::vector<MaTreeNode> nodes(1);
  GrowRandomly(family, 0, 0, {}, random, nodes);
  return CodedForm(TreeOf(nodes));
}

// Lays the channels' tokens end to end, in the order in which ReferenceTokens appends them, so
// that the two vectors can be compared whole. The pointer into tokens is taken after the resize
// and serves for one call, since the next resize may move the storage.
std::vector<EntropyToken> Tokenize(const ModularImage& image, const MaTree& tree,
                                   const WeightedPredictorParams& params,
                                   bool skip_fast_paths = false) {
  std::vector<EntropyToken> tokens;
  for (size_t c = 0; c < image.channels.size(); ++c) {
    const size_t start = tokens.size();
    tokens.resize(start + image.channels[c].NumSamples());
    EXPECT_OK(
        TokenizeModularChannel(image, c, kStream, tree, params, skip_fast_paths, &tokens[start]));
  }
  return tokens;
}

// Takes the image by value because the model changes it.
void ExpectMatchesReference(ModularImage image, const MaTree& tree, int parameter_set = 0,
                            const EntropyCoderOptions& entropy = {}) {
  ModularGroupHeader header;
  header.weighted_params = WeightedParameterSet(parameter_set);
  // Must run before the rest: it moves samples to values that the multipliers can reach. The
  // tokeniser then sees the same samples as the model, and the decoder can return them exactly.
  const std::vector<EntropyToken> tokens =
      ReferenceTokens(image, tree, header.weighted_params, kStream);
  EXPECT_TRUE(Tokenize(image, tree, header.weighted_params) == tokens);
  EXPECT_TRUE(Tokenize(image, tree, header.weighted_params, /*skip_fast_paths=*/true) == tokens);

  ModularDecodeOptions options;
  options.stream_index = kStream;
  ExpectDecodesTo(WriteStream(header, tree, tokens, image.width, entropy), image, options);
}

// These settings bear on the decoding half of a comparison alone, since the tokens are compared
// before any entropy coding.
EntropyCoderOptions QuickEntropy(bool prefix_codes, Lz77Method lz77) {
  EntropyCoderOptions options;
  options.clustering_mode = ClusteringMode::kFarthestFirst;
  options.hybrid_uint_mode = HybridUintMode::kFixed420;
  options.ans_shift_search = AnsShiftSearch::kThreeShifts;
  options.force_prefix_codes = prefix_codes;
  options.lz77_method = lz77;
  return options;
}

TEST(ModularSamples, MatchTheReferenceUnderRandomTrees) {
  const TreeFamily families[] = {
      {"one plain leaf", {0}, UpTo(14), 0, true},
      {"one scaled leaf", {0}, UpTo(14), 0, false},
      {"a leaf per channel", {0, 1}, {0, 5, 6}, 2, true},
      {"gradient lookup", {0, 9, 9}, {5}, 5, true},
      {"weighted lookup", {1, 15, 15}, {6}, 5, true},
      {"scaled weighted leaves", {15}, {6}, 3, false},
      {"no weighted predictor", UpTo(15), {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13}, 6, false},
      {"the usual properties", {0, 2, 9, 10, 11, 12, 15}, UpTo(14), 6, false},
      {"the usual properties, plain", {2, 9, 10, 11, 12, 15}, {5, 6}, 6, true},
      {"the usual properties, unweighted", {2, 9, 10, 11, 12}, {0, 1, 4, 5, 7, 13}, 6, true},
      {"everything", UpTo(28), UpTo(14), 7, false},
  };
  // Narrow images put most samples at a border, where neighbours fall back on each other: at width
  // 1, W is the sample above. The single row of nine has no samples above at all.
  const std::pair<size_t, size_t> sizes[] = {{1, 7}, {2, 3}, {3, 4},  {4, 4},
                                             {5, 5}, {9, 1}, {23, 11}};
  Random random(1);
  for (const TreeFamily& family : families) {
    // Four rounds of the seven sizes. As 7 is odd, each size runs twice with prefix codes and
    // twice without, and over the rounds it meets both amplitudes and four of the five parameter
    // sets.
    for (int i = 0; i < 28; ++i) {
      SCOPED_TRACE(testing::Message() << family.name << " " << i);
      const auto [width, height] = sizes[i % 7];
      // Differences of two samples within 12 of zero stay within 24, the range that splits are
      // drawn from, so both sides of a split get visits. The large amplitude mostly lands far
      // outside it.
      const int32_t amplitude = i % 3 == 0 ? 3000 : 12;
      ModularImage image = RandomModularImage(width, height, 4, -amplitude, amplitude, i);
      // Channel 3 is left with two references, channels 2 and 0, which supply properties 16 to 23.
      // The last family also splits on 24 to 27, which no channel here has and which the model
      // reads as 0.
      image.channels[1].hshift = 1;  // No longer a reference for the others.
      ExpectMatchesReference(std::move(image), RandomTree(family, random), i % 5,
                             QuickEntropy(i % 2 == 0, Lz77Method::kNone));
    }
  }
}

TEST(ModularSamples, MatchTheReferenceForExtremeValues) {
  const TreeFamily families[] = {
      {"weighted lookup", {15}, {6}, 4, true},
      {"gradient leaf", {0}, {5}, 0, true},
      {"the usual properties", {2, 9, 10, 11, 12, 15}, UpTo(14), 6, true},
      {"everything", UpTo(24), UpTo(14), 7, true}};
  // Sums of these leave 32 bits. With W and N at INT32_MAX and NW at INT32_MIN, W + N - NW is
  // 6442450942, which as a wrapped property is 2147483646, while the clamped gradient prediction
  // is INT32_MAX.
  const int32_t values[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1 << 28, INT32_MAX - 1, INT32_MAX};
  Random random(2);
  for (const TreeFamily& family : families) {
    for (int set = 0; set < kNumWeightedParameterSets; ++set) {
      SCOPED_TRACE(testing::Message() << family.name << " " << set);
      ExpectMatchesReference(
          MakeModularImage(13, 9, 3, [&](int, int, int) { return values[random.Below(7)]; }),
          RandomTree(family, random), set, QuickEntropy(false, Lz77Method::kNone));
    }
  }
}

// The predictor leaves 32-bit arithmetic at the first large sample or error, wherever that comes:
// in the loop of a tree on its error alone, and in that of a tree on other properties too.
TEST(ModularSamples, MatchTheReferenceAsMagnitudesGrowUnderTheLargestWeightedFactors) {
  ModularGroupHeader header;
  WeightedPredictorParams& params = header.weighted_params;
  params.all_default = false;
  params.factors.fill(31);
  // A weight of 0 still leaves a sub-predictor the constant 4 that the model adds, so the fourth
  // one, which uses five of the factors, dominates the mix.
  params.weights = {0, 0, 0, 15};
  const MaTree trees[] = {CodedForm(TreeOf({MaTreeNode::Leaf(Predictor::kWeighted)})),
                          CodedForm(TreeOf({MaTreeNode::Split(property::kGradient, 0, 1, 2),
                                            MaTreeNode::Leaf(Predictor::kWeighted),
                                            MaTreeNode::Leaf(Predictor::kGradient)}))};
  ModularDecodeOptions options;
  options.stream_index = kStream;
  Random random(4);
  for (const MaTree& tree : trees) {
    // In the predictor's eighths the largest sample grows from about 2^20 at 17 bits to about 2^32
    // at 29 bits, which takes in both sides of the 32-bit limit.
    for (int bits = 17; bits < 30; ++bits) {
      SCOPED_TRACE(testing::Message() << tree.size() << " nodes, " << bits << " bits");
      const int32_t largest = (1 << bits) - 1;
      ModularImage image = MakeModularImage(16, 12, 20, [&](int c, int x, int y) {
        // Channel c begins with 7 * c samples that are 256 times smaller. Over the 20 channels the
        // first large sample thus falls in every one of the 16 columns, and at the latest at index
        // 133 of 192, so each channel has some.
        return (random.OneIn(2) ? largest : -largest) >> (16 * y + x < 7 * c ? 8 : 0);
      });
      const std::vector<EntropyToken> tokens = ReferenceTokens(image, tree, params, kStream);
      EXPECT_TRUE(Tokenize(image, tree, params) == tokens);
      ExpectDecodesTo(
          WriteStream(header, tree, tokens, image.width, QuickEntropy(false, Lz77Method::kNone)),
          image, options);
    }
  }
}

TEST(TreeShortcut, LeadsToTheSameLeafAsAWalkFromTheRoot) {
  const TreeFamily families[] = {{"fits the grid", {9, 10, 11}, {5}, 7, true},
                                 {"more properties than axes", UpTo(16), {5}, 10, true}};
  Random random(5);
  size_t num_shortened = 0;
  for (const TreeFamily& family : families) {
    // Moves the splits across either end of the range that the grid covers.
    for (const int32_t shift : {0, 0, -512, 511}) {
      MaTree tree = RandomTree(family, random);
      for (MaTreeNode& node : tree) node.split_value += shift;
      const FlatTree flat = Must(FlattenTreeForChannel(tree, 0, 0));
      TreeShortcut shortcut;
      ASSERT_OK(shortcut.Init(flat, 1 << random.Int(12, 16)));
      for (int i = 0; i < 2000; ++i) {
        std::array<int32_t, property::kFirstReference> values;
        for (int32_t& value : values) value = shift + random.Int(-26, 26);
        const size_t start = shortcut.StartNode(values.data());
        // Index 0 is the root, so any other start means that the shortcut skipped part of the
        // walk.
        num_shortened += start != 0;
        ASSERT_EQ(FindLeaf(flat.nodes.data(), start, values.data()).context,
                  FindLeaf(flat.nodes.data(), 0, values.data()).context)
            << family.name << " " << shift;
      }
    }
  }
  // Guards against a shortcut that passes by starting every walk at the root. Two families, four
  // shifts and 2000 draws make 16000 walks, of which more than half must be shortened.
  EXPECT_GT(num_shortened, 8000u);
}

// The channels repeat or continue each other's residuals, and each takes another loop.
TEST(ModularSamples, CopiesRunOnIntoChannelsOfAnyKind) {
  // The predictor numbers of channels 0, 1 and 2.
  const std::vector<int> orders[] = {{5, 0, 5}, {0, 5, 6}, {6, 0, 0}, {1, 5, 5}};
  for (const std::vector<int>& predictors : orders) {
    const auto leaf = [&](int c) {
      return MaTreeNode::Leaf(static_cast<Predictor>(predictors[c]));
    };
    // Children are given by index: channel 0 goes to node 2, channel 2 to node 3 and channel 1 to
    // node 4, hence leaf(2) before leaf(1).
    const MaTree tree = CodedForm(
        TreeOf({MaTreeNode::Split(property::kChannel, 0, 1, 2),
                MaTreeNode::Split(property::kChannel, 1, 3, 4), leaf(0), leaf(2), leaf(1)}));
    for (const Lz77Method method : {Lz77Method::kRuns, Lz77Method::kGreedy}) {
      for (const bool prefix_codes : {false, true}) {
        // Seeded afresh for each combination, so all four code the same image.
        Random random(3);
        ExpectMatchesReference(MakeModularImage(70, 30, 3,
                                                [&](int c, int, int y) {
                                                  // Noise fills the first five rows of channel 0 and
                                                  // the last four of channel 2. The zeros between them
                                                  // run across both channel borders.
                                                  return (c == 0 && y < 5) || (c == 2 && y > 25)
                                                             ? random.Int(0, 1 << random.Below(20))
                                                             : 0;
                                                }),
                               tree, 0, QuickEntropy(prefix_codes, method));
      }
    }
  }
}

TEST(ModularSamples, SplitsAtTheEndsOfTheLookupRangeAreExact) {
  // Split values from -8192 to 8190 fit the lookup; one step beyond either end, the tree has to be
  // classed as general.
  const std::pair<int32_t, TreeShape> cases[] = {{-8193, TreeShape::kGeneral},
                                                 {-8192, TreeShape::kGradientLookup},
                                                 {8190, TreeShape::kGradientLookup},
                                                 {8191, TreeShape::kGeneral}};
  for (const auto& [value, shape] : cases) {
    // Both leaves predict alike, so a sample sent to the wrong one shows in the context of its
    // token and not in the residual.
    const MaTreeNode leaf = MaTreeNode::Leaf(Predictor::kGradient);
    const MaTree tree =
        CodedForm(TreeOf({MaTreeNode::Split(property::kGradient, value, 1, 2), leaf, leaf}));
    EXPECT_EQ(ClassifyTree(Must(FlattenTreeForChannel(tree, 0, 0))), shape) << value;
    // In a single row N and NW fall back on W, so after the first sample the property is just the
    // sample to the left. Values within 2 of the split therefore fall on it and on both sides of
    // it.
    ExpectMatchesReference(RandomModularImage(40, 1, 1, value - 2, value + 2), tree);
  }
}

// Every loop takes W + N - NW modulo 2^32, as the walk does: at the last sample of these four it is
// 2^32 - 3 in wider arithmetic, and -3 as a property, which leads to the second leaf.
TEST(ModularSamples, GradientLookupWrapsItsPropertyAsTheWalkDoes) {
  const MaTreeNode leaf = MaTreeNode::Leaf(Predictor::kGradient);
  const MaTree lookup =
      CodedForm(TreeOf({MaTreeNode::Split(property::kGradient, 0, 1, 2), leaf, leaf}));
  const ModularImage image =
      MakeModularImage(2, 2, 1, [](int, int x, int y) { return x == y ? 1 : INT32_MAX; });
  for (const bool skip_fast_paths : {false, true}) {
    EXPECT_EQ(Tokenize(image, lookup, {}, skip_fast_paths).back().context(), 1u);
  }

  // The same splits below one that no sample passes, which leaves the decoder nothing but the walk.
  const MaTree walk =
      CodedForm(TreeOf({MaTreeNode::Split(property::kY, INT32_MAX - 1, 1, 2), leaf,
                        MaTreeNode::Split(property::kGradient, 0, 3, 4), leaf, leaf}));
  // The last item is the context of the leaf for gradients above 0. In the second tree it is 1,
  // because the leaf that no sample reaches comes first and takes 0.
  const std::tuple<const MaTree&, TreeShape, uint32_t> trees[] = {
      {lookup, TreeShape::kGradientLookup, 0}, {walk, TreeShape::kGeneral, 1}};
  ModularImage floats = NormalFloatBits(32, 32, 3, 0);
  for (const auto& [tree, shape, greater_context] : trees) {
    // Makes sure that each tree still stands for the loop it is meant to exercise.
    ASSERT_EQ(ClassifyTree(Must(FlattenTreeForChannel(tree, 0, kStream))), shape);
    std::vector<EntropyToken> tokens = ReferenceTokens(floats, tree, {}, kStream);
    EXPECT_TRUE(Tokenize(floats, tree, {}) == tokens);
    EXPECT_TRUE(Tokenize(floats, tree, {}, /*skip_fast_paths=*/true) == tokens);

    // Zeros that no sample reads keep the two sides' histograms apart; prefix codes have no final
    // check that they would fail.
    EntropyCoderOptions separate = QuickEntropy(/*prefix_codes=*/true, Lz77Method::kNone);
    // Appended only after the comparisons above, which need the tokens exactly as modelled.
    tokens.insert(tokens.end(), 20000, {greater_context, 0});
    ModularDecodeOptions options;
    options.stream_index = kStream;
    ExpectDecodesTo(WriteStream({}, tree, tokens, 32, separate), floats, options);
  }
}

// Bits in stream order; spaces are for the reader.
Bytes FromBitString(const std::string& text) {
  Bytes bytes;
  size_t count = 0;
  for (const char digit : text) {
    if (digit == ' ') continue;
    if (count % 8 == 0) bytes.push_back(0);
    bytes.back() |= (digit - '0') << count++ % 8;
  }
  return bytes;
}

TEST(ModularSamples, DecodeFromBitsWorkedByHand) {
  // No LZ77, one histogram, prefix codes, no extra bits, 5 symbols, and two-bit words for the
  // symbols 0, 1, 2 and 4.
  const std::string code = "0 1 00 1 1111 1 0100 00 10 11 000 100 010 001 0 ";
  // In symbols, the tree reads 4 0, then 0 1 4 1 0, then 0 2 0 0 0. The 4 is property 3 plus one,
  // as 0 marks a leaf. The first leaf has predictor 1, offset 4 with its sign interleaved, so 2,
  // and a multiplier of 1 << 1.
  const Bytes stream =
      FromBitString("0 1 00 " +  // Own tree, default weighted predictor, no transforms.
                    code +
                    "11 00 "             // If x > 0,
                    "00 01 11 01 00 "    // W + 2 + 2 x residual,
                    "00 10 00 00 00 " +  // else N + residual.
                    code +
                    "11 10 01 00");  // Residuals 2, 1, -1 and 0.
  ModularImage image = Must(CreateModularImage(DefaultMemoryManager(), 2, 2, 8, 1));
  ASSERT_OK(Decode(stream, image));
  // The first sample has no N, so it is 0 + 2 = 2. To its right comes 2 + 2 + 2 x 1 = 6, below it
  // 2 - 1 = 1, and last 1 + 2 + 0 = 3.
  EXPECT_THAT(SamplesOf(image.channels[0]), ElementsAre(2, 6, 1, 3));
}

}  // namespace
}  // namespace vorn::test
