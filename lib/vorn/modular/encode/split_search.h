// Finds the best way to split one leaf of a growing MA tree: on which property, at which threshold,
// and with which predictor on either side.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "vorn/base/managed_vector.h"
#include "vorn/modular/encode/tree_samples.h"

namespace vorn {

// The Shannon bound for `total` symbols, where none counts as rarer than the ANS coder allows.
// `size` is a multiple of 4.
float EstimateHistogramBits(const int32_t* counts, size_t size, int32_t total);

// A leaf as the search sees it.
struct LeafSamples {
  // Its records.
  size_t begin = 0;
  size_t end = 0;
  Predictor predictor = Predictor::kZero;
  // Whether a split above it has already made the decoder compute the weighted predictor's error.
  bool below_weighted_split = false;
  // Bit i is set if the property at position i is known to have one bucket in all of its samples.
  uint64_t constant_positions = 0;
};

struct SplitCandidate {
  float Cost() const { return cost_below + cost_above; }

  // Samples whose property at this position is in a bucket up to this one are "below".
  size_t position = 0;
  uint8_t bucket = 0;
  float cost_below = std::numeric_limits<float>::infinity();
  float cost_above = std::numeric_limits<float>::infinity();
  Predictor predictor_below = Predictor::kZero;
  Predictor predictor_above = Predictor::kZero;
};

class SplitSearch {
 public:
  // A split must save more than `threshold` bits. One that decodes faster than the best may cost
  // `tolerance` times as much.
  SplitSearch(const TreeLearningSamples& samples, float threshold, float tolerance);

  // Gives nothing if no split pays. Adds to the leaf's `constant_positions`.
  ValueOrStatus<std::optional<SplitCandidate>> FindSplit(LeafSamples& leaf);

 private:
  // In the order in which each may displace the one before.
  enum SplitClass { kAddsWeighted, kNoWeighted, kStatic, kStaticConstant, kNumSplitClasses };

  // The tokens that one predictor leaves on the two sides of a boundary.
  struct PredictorSides {
    Predictor predictor;
    // For taking this predictor instead of the leaf's.
    float penalty;
    // A multiple of 4, beyond which all counts are 0.
    size_t alphabet_size;
    uint64_t total_extra_bits;
    uint64_t extra_bits_below;
    std::array<int32_t, kNumSampleTokens> total, below, above;
  };

  void CountTokens(const LeafSamples& leaf);
  void SetPenalties(Predictor leaf_predictor);
  float LeafCost(Predictor predictor) const;

  // Returns the lowest and the highest bucket in use.
  std::pair<size_t, size_t> CountTokensByBucket(const LeafSamples& leaf, size_t position);
  void SweepBuckets(const LeafSamples& leaf, size_t position, size_t first, size_t last);
  void MoveBucketBelow(size_t bucket);
  SplitCandidate PriceBoundary() const;
  SplitClass Classify(const SplitCandidate& split, const LeafSamples& leaf) const;
  std::optional<SplitCandidate> Choose(float leaf_cost) const;

  const TreeLearningSamples& samples_;
  const float threshold_;
  const float tolerance_;

  std::vector<PredictorSides> sides_;
  int32_t total_count_ = 0;
  int32_t count_below_ = 0;
  std::array<SplitCandidate, kNumSplitClasses> best_;

  // Token counts by bucket, then by predictor, `alphabet_size_` each. Like `bucket_used_`, all zero
  // between sweeps.
  ManagedVector<int32_t> bucket_counts_;
  size_t alphabet_size_ = 0;
  std::array<bool, QuantizedProperty::kMaxBuckets> bucket_used_{};
};

}  // namespace vorn
