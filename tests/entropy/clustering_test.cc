/*
 * Checks which histograms GroupSimilarHistograms puts together, with counts small enough to work
 * out the cost by hand. Cluster turns lists of counts into histograms, hands over any earlier
 * clusters and returns the cluster index of each input. The tests compare those indices alone, so
 * they also fix the order in which clusters are numbered.
 */
#include <gmock/gmock.h>

#include <vector>

#include "support/expect_status.h"
#include "vorn/entropy/encode/histogram_clustering.h"

namespace vorn::test {
namespace {

using Counts = std::vector<uint32_t>;
using testing::ElementsAre;

std::vector<SymbolHistogram> Histograms(const std::vector<Counts>& all_counts) {
  std::vector<SymbolHistogram> histograms;
  for (const Counts& counts : all_counts) {
    SymbolHistogram& histogram = histograms.emplace_back();
    for (uint32_t symbol = 0; symbol < counts.size(); ++symbol) {
      histogram.Add(symbol, counts[symbol]);
    }
  }
  return histograms;
}

std::vector<uint8_t> Cluster(ClusteringMode mode, const std::vector<Counts>& counts,
                             const std::vector<Counts>& previous = {}) {
  EntropyCoderOptions options;
  options.clustering_mode = mode;
  std::vector<SymbolHistogram> inputs = Histograms(counts);
  // The same vector carries earlier clusters in and takes new ones, so new indices start at
  // previous.size().
  std::vector<SymbolHistogram> clusters = Histograms(previous);
  std::vector<uint8_t> cluster_of(inputs.size());
  EXPECT_OK(
      GroupSimilarHistograms(DefaultMemoryManager(), options, inputs, 128, &clusters, cluster_of));
  return cluster_of;
}

// Merging two lone symbols of count n loses 2 n bits.
TEST(Clustering, AHistogramOfItsOwnMustSave48Bits) {
  // 23 loses 46 bits and merges, while 25 loses 50 and stays apart.
  EXPECT_THAT(Cluster(ClusteringMode::kFarthestFirst, {{23}, {0, 23}}), ElementsAre(0, 0));
  EXPECT_THAT(Cluster(ClusteringMode::kFarthestFirst, {{25}, {0, 25}}), ElementsAre(0, 1));
}

// The two share 40 symbols, whose counts take far more to describe than the 60 bits that they lose.
TEST(Clustering, PairsMergeWhenThatSavesADescription) {
  Counts first;
  for (uint32_t symbol = 0; symbol < 40; ++symbol) first.push_back(symbol % 2 == 0 ? 20 : 300);
  Counts second = first;
  first.insert(first.end(), {30, 0});
  second.insert(second.end(), {0, 30});
  // The unrelated {5000} sits between the pair, so the merge has to join inputs that are not
  // neighbours.
  const std::vector<Counts> counts = {first, {5000}, second};
  EXPECT_THAT(Cluster(ClusteringMode::kFarthestFirst, counts), ElementsAre(0, 1, 2));
  EXPECT_THAT(Cluster(ClusteringMode::kMergePairs, counts), ElementsAre(0, 1, 0));
}

// Symbol 2 has no count in either earlier cluster, so the first input opens cluster 2. The even
// split goes to {1, 1} and the 9 to 1 split to {9, 1}.
TEST(Clustering, EarlierClustersTakeOnlyWhatTheyCanCode) {
  EXPECT_THAT(Cluster(ClusteringMode::kFarthestFirst, {{900, 100, 1}, {500, 500}, {900, 100}},
                      /*previous=*/{{9, 1}, {1, 1}}),
              ElementsAre(2, 1, 0));
}

}  // namespace
}  // namespace vorn::test
