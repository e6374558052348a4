/*
 * Groups the histograms of many contexts into a few clusters and records the cluster of each
 * context. `FarthestFirstClustering` plants seeds and assigns the other inputs, `PairMerger` may
 * then join clusters, and `RenumberByFirstUse` closes the gaps that merging leaves. Clusters that
 * exist on entry stand for finished codes: inputs may join them, but their counts and positions
 * stay fixed.
 */
#include "vorn/entropy/encode/histogram_clustering.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <queue>
#include <tuple>

#include "vorn/base/managed_vector.h"
#include "vorn/entropy/context_map.h"
#include "vorn/entropy/encode/ans_distribution.h"
#include "vorn/entropy/encode/renumbering.h"

namespace vorn {
namespace {

// The distance of an input that has not been measured yet. An input that finds no cluster below
// this value makes the assignment fail.
constexpr float kFarthest = std::numeric_limits<float>::max();

// Seeds clusters with the inputs that lie farthest from all clusters so far, then lets every other
// input join the nearest.
class FarthestFirstClustering {
 public:
  FarthestFirstClustering(const VornMemoryManager* memory, Span<SymbolHistogram> inputs,
                          std::vector<SymbolHistogram>* clusters, Span<uint8_t> cluster_of)
      : inputs_(inputs),
        clusters_(*clusters),
        num_previous_(clusters->size()),
        cluster_of_(cluster_of),
        unassigned_(memory) {}

  Status Run(size_t max_new_clusters) {
    // Empty inputs, often the majority, go to cluster 0.
    std::fill(cluster_of_.begin(), cluster_of_.end(), 0);
    for (uint32_t i = 0; i < inputs_.size(); ++i) {
      if (inputs_[i].empty()) continue;
      // The result is dropped because the call is made for what the histogram stores, which has to
      // be up to date before distances are taken.
      inputs_[i].ComputeEntropy();
      VORN_TRY(unassigned_.PushBack({i, kFarthest}));
    }
    if (unassigned_.empty()) {
      // The map already points at cluster 0, so that cluster has to exist even with nothing to
      // count.
      if (clusters_.empty()) clusters_.emplace_back();
      return Status::Ok();
    }
    PlantSeeds(max_new_clusters);
    return AssignTheRest();
  }

 private:
  // A new cluster has to save about as much as its description takes.
  static constexpr float kMinSeedDistance = 48;

  struct Input {
    uint32_t index;
    float distance;  // To the nearest cluster.
  };

  float Distance(const Input& input, size_t cluster) const {
    const SymbolHistogram& histogram = inputs_[input.index];
    // An earlier cluster has a fixed code, so the distance is the loss from coding with it. A new
    // cluster still adapts, so the distance is what merging the two would cost.
    return cluster < num_previous_
               ? SymbolHistogram::CodingDivergence(histogram, clusters_[cluster])
               : SymbolHistogram::MergeCost(histogram, clusters_[cluster]);
  }

  void UpdateDistances(size_t cluster) {
    for (Input& input : unassigned_) {
      // Keeping the minimum means that each new seed needs only one comparison per input. Inputs
      // at 0 cannot get closer and are skipped.
      if (input.distance != 0) input.distance = std::min(input.distance, Distance(input, cluster));
    }
  }

  Input* Farthest() {
    return std::max_element(unassigned_.begin(), unassigned_.end(),
                            [](const Input& a, const Input& b) { return a.distance < b.distance; });
  }

  Input* FirstSeed() {
    for (size_t cluster = 0; cluster < num_previous_; ++cluster) UpdateDistances(cluster);
    if (num_previous_ > 0 && Farthest()->distance > 0) return Farthest();
    // Without earlier clusters all distances are still equal, so the input with the most symbols
    // becomes the first seed.
    return std::max_element(unassigned_.begin(), unassigned_.end(),
                            [&](const Input& a, const Input& b) {
                              return inputs_[a.index].total() < inputs_[b.index].total();
                            });
  }

  void PlantSeeds(size_t max_count) {
    Input* seed = FirstSeed();
    for (size_t count = 0; count < max_count; ++count) {
      // The index is read before the push, which makes it the position of the new cluster.
      cluster_of_[seed->index] = static_cast<uint8_t>(clusters_.size());
      clusters_.push_back(inputs_[seed->index]);
      // Shifting keeps the inputs in order, which matters because `Farthest` takes the first of
      // equal distances.
      std::copy(seed + 1, unassigned_.end(), seed);
      unassigned_.PopBack();

      UpdateDistances(clusters_.size() - 1);
      seed = Farthest();
      // `seed` is the end pointer once no input is left, so the empty test has to come first. A
      // distance of 48 still earns a cluster, while anything less ends the seeding.
      if (unassigned_.empty() || seed->distance < kMinSeedDistance) break;
    }
  }

  Status AssignTheRest() {
    for (const Input& input : unassigned_) {
      size_t nearest = 0;
      float least = kFarthest;
      // Measures again instead of using the stored distances, because new clusters change as
      // inputs join and the stored value does not say which cluster was nearest. Ties go to the
      // lower index.
      for (size_t cluster = 0; cluster < clusters_.size(); ++cluster) {
        const float distance = Distance(input, cluster);
        if (distance < least) std::tie(nearest, least) = std::pair(cluster, distance);
      }
      VORN_REQUIRE(least < kFarthest);
      cluster_of_[input.index] = static_cast<uint8_t>(nearest);
      // Only new clusters take in the counts. Refreshing the entropy keeps the distances of the
      // following inputs correct.
      if (nearest >= num_previous_) {
        clusters_[nearest].Add(inputs_[input.index]);
        clusters_[nearest].ComputeEntropy();
      }
    }
    return Status::Ok();
  }

  Span<SymbolHistogram> inputs_;
  std::vector<SymbolHistogram>& clusters_;
  size_t num_previous_;
  Span<uint8_t> cluster_of_;
  ManagedVector<Input> unassigned_;
};

// Merges the pair of clusters that saves the most, descriptions included, for as long as any does.
// The second of a pair stays in the list, unused.
class PairMerger {
 public:
  explicit PairMerger(std::vector<SymbolHistogram>* clusters)
      : clusters_(*clusters), versions_(clusters->size(), 1), merged_into_(clusters->size()) {
    std::iota(merged_into_.begin(), merged_into_.end(), uint8_t{0});
    for (const SymbolHistogram& cluster : clusters_) {
      costs_.push_back(AnsHistogramCost(cluster.Counts()));
    }
  }

  void Run(Span<uint8_t> cluster_of) {
    for (size_t i = 0; i < clusters_.size(); ++i) {
      for (size_t j = i + 1; j < clusters_.size(); ++j) Consider(i, j);
    }
    // Outdated candidates are not removed from the queue when a merge happens, only skipped when
    // they surface.
    while (!queue_.empty()) {
      const Candidate best = queue_.top();
      queue_.pop();
      if (IsCurrent(best)) Merge(best.first, best.second);
    }
    for (uint8_t& cluster : cluster_of) cluster = merged_into_[cluster];
  }

 private:
  static constexpr uint32_t kMergedAway = 0;

  struct Candidate {
    float cost;
    size_t first;
    size_t second;
    uint32_t version;  // The later of the two clusters' versions.

    // With `std::greater` the queue yields the lowest cost first, which is the largest saving. The
    // indices settle ties, so the result does not depend on the queue's inner order.
    bool operator>(const Candidate& other) const {
      return std::tie(cost, first, second, version) >
             std::tie(other.cost, other.first, other.second, other.version);
    }
  };

  bool IsCurrent(const Candidate& candidate) const {
    const auto [low, high] = std::minmax(versions_[candidate.first], versions_[candidate.second]);
    // Versions only grow, so a change to either cluster raises the higher one above the recorded
    // value. A pair queued at version 1 is outdated once one side has become version 2.
    return low != kMergedAway && high == candidate.version;
  }

  void Consider(size_t first, size_t second) {
    if (costs_[first] == kUncodableCost || costs_[second] == kUncodableCost) return;
    sum_ = clusters_[first];
    sum_.Add(clusters_[second]);
    // Negative if merging saves bits: clusters of 70 and 50 bits that take 100 together give -20.
    const float cost = AnsHistogramCost(sum_.Counts()) - (costs_[first] + costs_[second]);
    if (cost < 0) queue_.push({cost, first, second, std::max(versions_[first], versions_[second])});
  }

  void Merge(size_t first, size_t second) {
    clusters_[first].Add(clusters_[second]);
    costs_[first] = AnsHistogramCost(clusters_[first].Counts());
    // Also redirects clusters that were merged into `second` before. If 3 went into 2 and 2 now
    // goes into 0, both end at 0.
    std::replace(merged_into_.begin(), merged_into_.end(), static_cast<uint8_t>(second),
                 static_cast<uint8_t>(first));
    versions_[second] = kMergedAway;
    // The new version invalidates every queued pair with `first`, so its pairs with the remaining
    // clusters are considered again below.
    versions_[first] = ++last_version_;
    for (size_t other = 0; other < clusters_.size(); ++other) {
      if (other == first || versions_[other] == kMergedAway) continue;
      Consider(std::min(first, other), std::max(first, other));
    }
  }

  std::vector<SymbolHistogram>& clusters_;
  std::vector<float> costs_;
  std::vector<uint32_t> versions_;
  std::vector<uint8_t> merged_into_;
  uint32_t last_version_ = 1;
  std::priority_queue<Candidate, std::vector<Candidate>, std::greater<>> queue_;
  SymbolHistogram sum_;
};

}  // namespace

Status GroupSimilarHistograms(const VornMemoryManager* memory, const EntropyCoderOptions& options,
                              Span<SymbolHistogram> inputs, size_t cap,
                              std::vector<SymbolHistogram>* clusters, Span<uint8_t> cluster_of) {
  constexpr size_t kMaxQuickClusters = 4;
  const size_t num_previous = clusters->size();
  VORN_ASSERT(num_previous <= kMaxHistograms);
  // The assertion above keeps the subtraction from wrapping. A cap of 128 with `max_histograms` at
  // 12 and no earlier clusters gives 12, and quick mode lowers that to 4.
  size_t limit = std::min({cap, size_t{options.max_histograms}, kMaxHistograms - num_previous});
  if (options.clustering_mode == ClusteringMode::kQuick) limit = std::min(limit, kMaxQuickClusters);

  VORN_TRY(FarthestFirstClustering(memory, inputs, clusters, cluster_of).Run(limit));
  // Merging could absorb or change earlier clusters, whose codes are finished and whose map
  // entries are not in `cluster_of`, so it only runs when there are none.
  if (num_previous == 0 && options.clustering_mode == ClusteringMode::kMergePairs) {
    PairMerger(clusters).Run(cluster_of);
  }
  RenumberByFirstUse(num_previous, clusters, cluster_of);
  return Status::Ok();
}

}  // namespace vorn
