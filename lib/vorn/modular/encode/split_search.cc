/*
 * Finds the best way to split one leaf of a tree being learned. FindSplit counts the leaf's tokens
 * for each predictor, then for each property counts them again by bucket and sweeps a boundary
 * upward through the buckets, pricing both sides at each step. The best split of each class is
 * kept in `best_`, and Choose weighs those against each other and the cost of no split. The
 * histograms are members that are reused, so CountTokens must run before the rest, and each sweep
 * must leave the bucket counts at zero.
 */
#include "vorn/modular/encode/split_search.h"

#include <algorithm>

#include "vorn/base/fast_math.h"
#include "vorn/base/integer_math.h"
#include "vorn/base/simd.h"
#include "vorn/entropy/ans_alias_table.h"

namespace vorn {
namespace {

uint64_t CountExtraBits(const int32_t* counts, size_t size) {
  // The four tokens of a vector have the same number of them.
  uint64_t bits = 0;
  // Tokens below the split token hold their value whole and have no extra bits.
  for (uint32_t token = kSampleTokenParams.split_token; token < size; token += kLanes) {
    bits += uint64_t{kSampleTokenParams.ExtraBitCount(token)} *
            static_cast<uint32_t>(SumLanes(Load(counts + token)));
  }
  return bits;
}

// The hottest loop of learning. `kPredictors` is 0 for a number that is not known at compile time.
template <size_t kPredictors>
void CountByBucket(const TreeLearningSamples& samples, const LeafSamples& leaf, size_t position,
                   size_t alphabet_size, int32_t* counts, bool* used) {
  const size_t num_predictors = kPredictors != 0 ? kPredictors : samples.predictors().size();
  const size_t bucket_stride = num_predictors * alphabet_size;
  const size_t bucket_offset = samples.BucketOffset(position);
  const size_t record_bytes = samples.record_bytes();
  const uint8_t* const end = samples.Record(leaf.end);
  for (const uint8_t* record = samples.Record(leaf.begin); record != end; record += record_bytes) {
    const size_t bucket = record[bucket_offset];
    // A record can stand for several equal samples, so its count is added rather than 1.
    const int32_t count = TreeLearningSamples::CountOf(record);
    const uint8_t* tokens = record + TreeLearningSamples::kTokensOffset;
    int32_t* histograms = counts + bucket * bucket_stride;
    for (size_t j = 0; j < num_predictors; ++j) histograms[j * alphabet_size + tokens[j]] += count;
    used[bucket] = true;
  }
}

// The cheapest predictor for one side of a boundary.
struct SideCost {
  void Offer(float new_cost, float penalty, Predictor new_predictor) {
    // The comparison is strict, so on a tie the predictor offered first stays.
    if (!(new_cost + penalty < penalised_cost)) return;
    *this = {new_cost, new_cost + penalty, new_predictor};
  }

  float cost = std::numeric_limits<float>::infinity();
  float penalised_cost = std::numeric_limits<float>::infinity();
  Predictor predictor = Predictor::kZero;
};

}  // namespace

// Adds up -n * log2(n / total): counts of 6 and 2 cost about 2.5 + 4 = 6.5 bits. `size` must be a
// multiple of the vector length.
float EstimateHistogramBits(const int32_t* counts, size_t size, int32_t total) {
  const Float4 inverse_total = 1.0f / static_cast<float>(std::max(total, 1));
  Float4 bits = 0.0f;
  for (size_t i = 0; i < size; i += kLanes) {
    const Int4 count = Load(counts + i);
    const Float4 weight = ToFloat(count);
    const Float4 probability = AtLeast(weight * inverse_total, 1.0f / kAnsTotal);
    // A token that makes up the whole histogram costs exactly 0, whatever the approximate
    // logarithm gives. Classify relies on this when it compares a cost with 0.
    bits -= ZeroIf(As<float>(count == total), weight * FastLog2x4(probability));
  }
  const auto lanes = ToLanes(bits);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

SplitSearch::SplitSearch(const TreeLearningSamples& samples, float threshold, float tolerance)
    : samples_(samples),
      threshold_(threshold),
      tolerance_(tolerance),
      sides_(samples.predictors().size()),
      bucket_counts_(samples.memory()) {
  for (size_t j = 0; j < sides_.size(); ++j) sides_[j].predictor = samples.predictors()[j];
}

ValueOrStatus<std::optional<SplitCandidate>> SplitSearch::FindSplit(LeafSamples& leaf) {
  CountTokens(leaf);
  const float leaf_cost = LeafCost(leaf.predictor);
  // A split has to save more than the threshold, which a leaf that costs no more than that cannot
  // do.
  if (!(leaf_cost > threshold_)) return std::nullopt;

  SetPenalties(leaf.predictor);
  best_ = {};
  for (size_t position = 0; position < samples_.properties().size(); ++position) {
    const size_t num_buckets = samples_.properties()[position].thresholds().size() + 1;
    if (num_buckets == 1 || (leaf.constant_positions >> position & 1) != 0) continue;
    const size_t needed = num_buckets * sides_.size() * alphabet_size_;
    VORN_TRY(bucket_counts_.Resize(std::max(bucket_counts_.size(), needed)));

    const auto [first, last] = CountTokensByBucket(leaf, position);
    // All samples share one bucket here, so the position is marked and later searches on this leaf
    // skip it.
    if (first == last) leaf.constant_positions |= uint64_t{1} << position;
    // Needed even with a single bucket: the sweep is what clears the counts and the used flags,
    // which would otherwise leak into the next property.
    SweepBuckets(leaf, position, first, last);
  }
  return Choose(leaf_cost);
}

void SplitSearch::CountTokens(const LeafSamples& leaf) {
  for (PredictorSides& sides : sides_) sides.total.fill(0);
  int32_t total_count = 0;
  const Span<PredictorSides> all_sides = sides_;
  for (size_t i = leaf.begin; i < leaf.end; ++i) {
    const uint8_t* record = samples_.Record(i);
    const int32_t count = TreeLearningSamples::CountOf(record);
    const uint8_t* token = record + TreeLearningSamples::kTokensOffset;
    for (PredictorSides& sides : all_sides) sides.total[*token++] += count;
    total_count += count;
  }
  total_count_ = total_count;

  alphabet_size_ = 0;
  for (PredictorSides& sides : sides_) {
    // Drops empty vectors from the top, but keeps one. The largest size over the predictors
    // becomes the common stride of the bucket histograms.
    size_t size = kNumSampleTokens;
    while (size > kLanes && AllTrue(Load(&sides.total[size - kLanes]) == 0)) size -= kLanes;
    sides.alphabet_size = size;
    sides.total_extra_bits = CountExtraBits(sides.total.data(), size);
    alphabet_size_ = std::max(alphabet_size_, size);
  }
}

float SplitSearch::LeafCost(Predictor predictor) const {
  // The leaf's predictor must be among those of the samples, since the result of the search is
  // used unchecked.
  const PredictorSides& sides =
      *std::find_if(sides_.begin(), sides_.end(),
                    [&](const PredictorSides& s) { return s.predictor == predictor; });
  return EstimateHistogramBits(sides.total.data(), sides.alphabet_size, total_count_) +
         static_cast<float>(sides.total_extra_bits);
}

// Changing predictors on a whim would overfit. Leaving the weighted one, the slowest, is free, and
// exact ties go away from it and toward the fastest.
void SplitSearch::SetPenalties(Predictor leaf_predictor) {
  constexpr double kTieBreak = 1e-8;
  // With a threshold of 100 a change costs 800 / 200 = 4 bits; a higher threshold makes it
  // cheaper.
  const float change_penalty = 800.0f / (threshold_ + 100.0f);
  for (PredictorSides& sides : sides_) {
    const bool is_free =
        sides.predictor == leaf_predictor || leaf_predictor == Predictor::kWeighted;
    double penalty = is_free ? 0.0f : change_penalty;
    if (sides.predictor == Predictor::kWeighted) penalty += kTieBreak;
    if (sides.predictor == Predictor::kZero) penalty -= kTieBreak;
    sides.penalty = static_cast<float>(penalty);
  }
}

std::pair<size_t, size_t> SplitSearch::CountTokensByBucket(const LeafSamples& leaf,
                                                           size_t position) {
  // For one or two predictors the inner loop gets a fixed length that the compiler can unroll.
  const auto count = sides_.size() == 1   ? CountByBucket<1>
                     : sides_.size() == 2 ? CountByBucket<2>
                                          : CountByBucket<0>;
  count(samples_, leaf, position, alphabet_size_, bucket_counts_.data(), bucket_used_.data());
  // Both scans stop only at a used bucket, so the leaf must hold at least one record.
  size_t first = 0;
  size_t last = samples_.properties()[position].thresholds().size();
  while (!bucket_used_[first]) ++first;
  while (!bucket_used_[last]) --last;
  return {first, last};
}

// Moves the boundary up one bucket at a time, so that no histogram is counted twice.
void SplitSearch::SweepBuckets(const LeafSamples& leaf, size_t position, size_t first,
                               size_t last) {
  count_below_ = 0;
  for (PredictorSides& sides : sides_) {
    std::fill_n(sides.below.begin(), sides.alphabet_size, 0);
    sides.extra_bits_below = 0;
  }
  for (size_t bucket = first; bucket <= last; ++bucket) {
    // An empty bucket would give the same two sides as the boundary before it, so it is skipped.
    // The flag is cleared in the same step.
    if (!std::exchange(bucket_used_[bucket], false)) continue;
    MoveBucketBelow(bucket);
    // Past the last bucket nothing is left above. The test comes after the move so that this
    // bucket's counts are cleared too.
    if (bucket == last) break;
    SplitCandidate split = PriceBoundary();
    split.position = position;
    split.bucket = static_cast<uint8_t>(bucket);
    SplitCandidate& best = best_[Classify(split, leaf)];
    if (split.Cost() < best.Cost()) best = split;
  }
}

void SplitSearch::MoveBucketBelow(size_t bucket) {
  int32_t* counts = &bucket_counts_[bucket * sides_.size() * alphabet_size_];
  Int4 moved = 0;
  for (PredictorSides& sides : sides_) {
    sides.extra_bits_below += CountExtraBits(counts, sides.alphabet_size);
    // Every predictor has the same number of samples.
    moved = 0;
    for (size_t i = 0; i < sides.alphabet_size; i += kLanes) {
      const Int4 count = Load(counts + i);
      const Int4 below = Load(&sides.below[i]) + count;
      Store(below, &sides.below[i]);
      // What lies above follows from the total, so the upper buckets need not be added up.
      Store(Load(&sides.total[i]) - below, &sides.above[i]);
      Store(Int4(0), counts + i);
      moved += count;
    }
    counts += alphabet_size_;
  }
  count_below_ += SumLanes(moved);
}

SplitCandidate SplitSearch::PriceBoundary() const {
  SideCost below, above;
  for (const PredictorSides& sides : sides_) {
    const float extra_below = static_cast<float>(sides.extra_bits_below);
    const float bits_below =
        EstimateHistogramBits(sides.below.data(), sides.alphabet_size, count_below_);
    const float bits_above =
        EstimateHistogramBits(sides.above.data(), sides.alphabet_size, total_count_ - count_below_);
    below.Offer(bits_below + extra_below, sides.penalty, sides.predictor);
    above.Offer(bits_above + static_cast<float>(sides.total_extra_bits) - extra_below,
                sides.penalty, sides.predictor);
  }
  // Penalties only steer the choice of predictor. The candidate carries the plain costs, which are
  // comparable with the leaf's, and each side may have its own predictor.
  return {0, 0, below.cost, above.cost, below.predictor, above.predictor};
}

SplitSearch::SplitClass SplitSearch::Classify(const SplitCandidate& split,
                                              const LeafSamples& leaf) const {
  // Goes by position, so the single property of a restricted tree counts as static too.
  if (split.position < property::kNumStatic) {
    // A cost of 0 means that one side holds a single token without extra bits, and so codes for
    // free.
    return split.cost_below == 0 || split.cost_above == 0 ? kStaticConstant : kStatic;
  }
  // Below a split on the weighted error that error is needed anyway, so using it again adds no
  // work.
  const bool adds_error =
      !leaf.below_weighted_split &&
      samples_.properties()[split.position].number() == property::kWeightedError;
  const bool adds_predictor =
      leaf.predictor != Predictor::kWeighted && (split.predictor_below == Predictor::kWeighted ||
                                                 split.predictor_above == Predictor::kWeighted);
  return adds_error || adds_predictor ? kAddsWeighted : kNoWeighted;
}

std::optional<SplitCandidate> SplitSearch::Choose(float leaf_cost) const {
  const auto pays = [&](const SplitCandidate& split) {
    // A leaf of 500 bits with a threshold of 50 is split only if the result costs less than 450.
    return split.Cost() + threshold_ < leaf_cost;
  };
  // Begins with the slowest class and lets a faster one replace it even at a slightly higher cost.
  // With a tolerance of 1.01, a choice of 1000 bits gives way to a faster split of up to 1010. The
  // static class is then compared with whichever was chosen.
  const SplitCandidate* chosen = &best_[kAddsWeighted];
  for (const SplitClass faster : {kNoWeighted, kStatic}) {
    if (pays(best_[faster]) && best_[faster].Cost() <= chosen->Cost() * tolerance_)
      chosen = &best_[faster];
  }
  // A static split with a free side wins whenever it pays, even over a cheaper one.
  if (pays(best_[kStaticConstant])) chosen = &best_[kStaticConstant];
  // The weighted candidate has not been tested yet, so the final choice is checked here.
  if (!pays(*chosen)) return std::nullopt;
  return *chosen;
}

}  // namespace vorn
