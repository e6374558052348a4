/*
 * Checks how the encoder chooses a tree: how it picks thresholds for properties, merges equal
 * samples, finds splits and predictors, keeps to restricted modes and honours the multipliers of
 * regions. The images are built so that the right answer is known beforehand. The last tests
 * compare two cost estimates with an entropy that BitCount works out from reference tokens.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "modular/reference_model.h"
#include "modular/stream_helpers.h"
#include "vorn/modular/encode/cost_estimate.h"
#include "vorn/modular/encode/predefined_trees.h"
#include "vorn/modular/encode/property_quantization.h"
#include "vorn/modular/encode/tree_samples.h"
#include "vorn/modular/encode/weighted_parameter_sets.h"
#include "vorn/modular/flat_tree.h"

namespace vorn::test {
namespace {

using ::testing::ElementsAre;

MaTree Learn(const ModularImage& image, const ModularEncodeOptions& options) {
  return Must(LearnTreeOfStreams(image.memory, {&image, 1}, {&options, 1}, 0, {}));
}

// Quantizes a single property for stream 0 with channels 0 to 7 in range. Ranges are half-open:
// first and end channel, then first and end stream.
std::vector<int32_t> Thresholds(const ModularImage& image, int32_t number, int32_t levels,
                                Span<const MultiplierRegion> regions = {}) {
  PropertyStatistics statistics;
  statistics.CollectQuantizationSamples(image, {}, 0);
  return statistics.QuantizeProperties({&number, 1}, levels, {0, 8, 0, 1}, regions)[0].thresholds();
}

TEST(PropertyQuantization, DerivesThresholdsFromTheImage) {
  const ModularImage flat = RandomModularImage(10, 10, 3, -5, -5);
  // A split asks whether a value is greater than the threshold, so 0 and 1 separate three
  // channels. Positions get even steps over 256 whatever the image size: 4 levels give 63, 127 and
  // 191.
  EXPECT_THAT(Thresholds(flat, property::kChannel, 32), ElementsAre(0, 1));
  EXPECT_THAT(Thresholds(flat, property::kX, 4), ElementsAre(63, 127, 191));
  // The region covers channels 3 and 4. Thresholds 2 and 4 cut exactly at its borders and replace
  // those taken from the image's channels.
  const MultiplierRegion regions[] = {{{3, 5, 0, 1}, 2}};
  EXPECT_THAT(Thresholds(flat, property::kChannel, 32, regions), ElementsAre(2, 4));
  for (const auto& [levels, count] : {std::pair(31, 15u), std::pair(32, 29u), std::pair(64, 55u)}) {
    EXPECT_EQ(Thresholds(flat, property::kWeightedError, levels).size(), count);
  }
  // Every sample is -5, so the lowest threshold shows what kind of property it is: 5 for a
  // magnitude, -5 for a signed value and 0 for a difference.
  for (const auto& [number, first] :
       {std::pair(4, 5), {6, -5}, {10, 0}, {20, 5}, {21, -5}, {23, 0}}) {
    const std::vector<int32_t> thresholds = Thresholds(flat, number, 32);
    ASSERT_EQ(thresholds.size(), 255u) << number;
    EXPECT_EQ(thresholds[0], first) << number;
  }

  // The subsample starts at column 7, so that is the lowest value it sees.
  const ModularImage ramp = MakeModularImage(8, 1, 1, [](int, int x, int) { return x; });
  // Column 7 holds 7 but its west neighbour 6, so the thresholds of this property come from the
  // samples themselves and not from their neighbours.
  EXPECT_EQ(Thresholds(ramp, property::kWest, 32)[0], 7);
  const uint64_t counts[] = {1, 1, 6, 0, 1, 3, 0, 0};
  // The counts add up to 12 and their running sum is 1, 2, 8, 8, 9, 12, 12, 12, so bin 2 already
  // passes both thirds. The later bins up to 6 are listed too: three chunks do not promise just
  // two thresholds.
  EXPECT_THAT(QuantilesFromHistogram(counts, 3), ElementsAre(2, 3, 4, 5, 6));
}

TEST(TreeSamples, MergeWhenEqualUntilTheirCountIsFull) {
  ModularEncodeOptions options;
  options.tree_sample_fraction = 1;
  TreeLearningSamples samples = Must(TreeLearningSamples::Create(
      DefaultMemoryManager(), {Predictor::kZero}, {{property::kY, {}}}));
  ASSERT_OK(samples.GatherTreeSamples(RandomModularImage(700, 100, 1, 8, 8), 0, 0, {}, options));
  // All 70000 pixels give the same sample, as kY has no thresholds to tell rows apart. The count
  // of a record stops at 65535, and a second record takes the other 4465.
  ASSERT_EQ(samples.num_records(), 2u);
  EXPECT_EQ(TreeLearningSamples::CountOf(samples.Record(0)), 65535);
  EXPECT_EQ(TreeLearningSamples::CountOf(samples.Record(1)), 4465);
}

TEST(TreeLearning, FindsTheBorderAndThePredictorOfEachSide) {
  // On the left each row repeats the one above, shifted; on the right each row is a random walk.
  Random random(1);
  const std::vector<int32_t> noise = SamplesOf(RandomModularImage(128, 1, 1, 0, 255).channels[0]);
  int32_t last = 0;
  // The walk on the right depends on the value returned last, so it needs the pixels to be visited
  // row by row from left to right. On the left the index stays between 1 and 87.
  const ModularImage image = MakeModularImage(64, 64, 1, [&](int, int x, int y) {
    return last = x < 24 ? noise[64 + x - y] : last + random.Int(-1, 1);
  });
  ModularEncodeOptions options;
  options.properties = {property::kChannel, property::kStream, property::kY, property::kX};
  options.predictor = Predictor::kAny;
  options.split_threshold = 1000;
  const MaTree tree = Learn(image, options);
  ASSERT_EQ(tree.size(), 3u);
  // Columns up to 23 go to other_child, where each pixel equals its north-west neighbour. Columns
  // from 24 go to greater_child, where west is off by 1 at most.
  EXPECT_EQ(tree[0].property, property::kX);
  EXPECT_EQ(tree[0].split_value, 23);
  EXPECT_EQ(tree[tree[0].other_child].predictor, Predictor::kNorthWest);
  EXPECT_EQ(tree[tree[0].greater_child].predictor, Predictor::kWest);
}

TEST(TreeLearning, LeavesNoiseInOneLeaf) {
  ModularEncodeOptions options;
  options.predictor = Predictor::kZero;
  EXPECT_EQ(Learn(RandomModularImage(64, 64, 2, 0, 7), options).size(), 1u);
}

TEST(TreeLearning, RestrictedModesGiveTreesThatDecodeByLookup) {
  Random random(1);
  const ModularImage image = MakeModularImage(
      64, 64, 1, [&](int, int x, int) { return x < 32 ? 0 : random.Int(100, 200); });
  const auto flatten = [&](ModularTreeMode mode, Predictor predictor) {
    ModularEncodeOptions options;
    options.tree_mode = mode;
    options.predictor = predictor;
    FlatTree tree = Must(FlattenTreeForChannel(Learn(image, options), 0, 0));
    // A lone leaf would make the shape checks below say nothing about lookup, hence an image whose
    // halves differ enough to force a split.
    EXPECT_GT(tree.nodes.size(), 1u);
    return tree;
  };
  EXPECT_EQ(ClassifyTree(flatten(ModularTreeMode::kGradientOnly, Predictor::kAutomatic)),
            TreeShape::kGradientLookup);
  EXPECT_EQ(ClassifyTree(flatten(ModularTreeMode::kWeightedOnly, Predictor::kAny)),
            TreeShape::kWeightedLookup);
  EXPECT_FALSE(flatten(ModularTreeMode::kNoWeighted, Predictor::kAny).uses_weighted);

  ModularEncodeOptions contradictory;
  contradictory.tree_mode = ModularTreeMode::kNoWeighted;
  contradictory.predictor = Predictor::kWeighted;
  EXPECT_ERROR(ChoosePredictors(contradictory).status());
}

// Stream indices from 511 on share a bucket. There a multiplier may be missed, but never misplaced.
TEST(TreeLearning, GivesEachRegionItsMultiplier) {
  for (const uint32_t first : {20u, 600u}) {
    const uint32_t steps[2][3] = {{4, 6, 6}, {4, 6, 5}};
    // The regions tile the grid of three channels by two streams without gaps or overlaps, and
    // agree with the steps above. Samples are multiples of their step.
    const MultiplierRegion regions[] = {{{0, 1, first, first + 2}, 4},
                                        {{1, 3, first, first + 1}, 6},
                                        {{1, 2, first + 1, first + 2}, 6},
                                        {{2, 3, first + 1, first + 2}, 5}};
    Random random(1);
    std::vector<ModularImage> images;
    for (int s = 0; s < 2; ++s)
      images.push_back(MakeModularImage(
          8, 8, 3, [&](int c, int, int) { return random.Int(-9, 9) * steps[s][c]; }));
    const std::vector<ModularEncodeOptions> options(2);
    const MaTree tree =
        Must(LearnTreeOfStreams(DefaultMemoryManager(), images, options, first, regions));
    for (int s = 0; s < 2; ++s) {
      for (int c = 0; c < 3; ++c) {
        for (const FlatTreeNode& node : Must(FlattenTreeForChannel(tree, c, first + s)).nodes) {
          // Beyond 511 the two streams cannot be told apart, so a leaf may keep multiplier 1. Any
          // other value must still be the right one.
          if (!node.IsLeaf() || (first > 511 && node.multiplier == 1)) continue;
          EXPECT_EQ(node.multiplier, steps[s][c]) << first + s << " " << c;
        }
      }
    }
  }
}

// Counts tokens of four per octave by context.
class BitCount {
 public:
  void Add(int context, uint32_t value) {
    // From 16 up a token keeps the top three bits and the rest are raw: 100 has 4 extra bits and
    // falls in the bucket that starts at 96.
    const int extra = value < 16 ? 0 : static_cast<int>(std::log2(value)) - 2;
    ++counts_[context][value >> extra << extra];
    extra_bits_ += extra;
  }

  double Bits() const {
    double bits = extra_bits_;
    for (const auto& [context, histogram] : counts_) {
      double total = 0;
      for (const auto& [token, count] : histogram) total += count;
      // Adds the entropy of each context by itself. Counts of 3 and 1 cost 3 * 0.415 + 2 = 3.25
      // bits, and a context with one kind of token costs nothing.
      for (const auto& [token, count] : histogram) bits -= count * std::log2(count / total);
    }
    return bits;
  }

 private:
  std::map<int, std::map<uint32_t, int>> counts_;
  double extra_bits_ = 0;
};

ModularImage ImageOfGrowingNoise() {
  Random random(1);
  return MakeModularImage(71, 20, 2,
                          [&](int c, int, int y) { return random.Int(0, 1 << (y / 2 + c)); });
}

TEST(CostEstimate, IsTheEntropyOfTheGradientResiduals) {
  ModularImage image = ImageOfGrowingNoise();
  // A tree of one leaf gives the residuals but no useful contexts, so the loop below works out the
  // contexts. It must visit channels, rows and columns in the order of the tokens.
  const auto tokens =
      ReferenceTokens(image, TreeOf({MaTreeNode::Leaf(Predictor::kGradient)}), {}, 0);
  BitCount count;
  auto token = tokens.begin();
  for (int c = 0; c < 2; ++c) {
    const ModularChannel& channel = image.channels[c];
    for (size_t y = 0; y < channel.height; ++y) {
      for (size_t x = 0; x < channel.width; ++x) {
        int32_t spread = 0;
        if (x > 0 && y > 0) {
          const auto [low, high] = std::minmax(
              {channel.Row(y)[x - 1], channel.Row(y - 1)[x], channel.Row(y - 1)[x - 1]});
          spread = high - low;
        }
        int context = 100 * c;
        // Counts the limits above the spread: 13 for a spread of 6, 16 for 0. That stays below
        // 100, so the contexts of the two channels do not mix.
        for (const int32_t t : {0, 1, 3, 5, 7, 11, 15, 23, 31, 47, 63, 95, 127, 191, 255, 392, 500})
          context += t > spread;
        count.Add(context, token++->value);
      }
    }
  }
  EXPECT_NEAR(EstimateModularCost(image), count.Bits(), 0.5);
}

TEST(CostEstimate, IsTheEntropyOfTheWeightedResiduals) {
  ModularImage image = ImageOfGrowingNoise();
  const MaTree tree =
      CodedForm(Must(BuildPredefinedTree(image.memory, ModularTreeKind::kWeightedFixed, 1 << 20, 8,
                                         0, ChannelMinMax(image.channels[0]))));
  BitCount count;
  // Here the contexts come from the tree itself, and both sides must use the same parameter set.
  for (const EntropyToken& token : ReferenceTokens(image, tree, WeightedParameterSet(2), 0))
    count.Add(token.context(), token.value);
  EXPECT_NEAR(Must(EstimateWeightedPredictorCost(image, WeightedParameterSet(2))), count.Bits(),
              0.5);
}

}  // namespace
}  // namespace vorn::test
