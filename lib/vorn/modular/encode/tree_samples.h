// The samples that an MA tree is learned from. Of each it keeps the bucket of every property and,
// for every candidate predictor, the token of the residual that it would leave.

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vorn/base/managed_array.h"
#include "vorn/base/managed_vector.h"
#include "vorn/entropy/hybrid_uint.h"
#include "vorn/modular/encode/encode_options.h"
#include "vorn/modular/encode/property_quantization.h"
#include "vorn/modular/group_header.h"
#include "vorn/modular/modular_image.h"

namespace vorn {

inline constexpr HybridUintParams kSampleTokenParams(4, 1, 2);
inline constexpr size_t kNumSampleTokens = kSampleTokenParams.Split(UINT32_MAX).token + 1;

// The candidates that `options` allow, the root's predictor first. Fails if none is left.
ValueOrStatus<std::vector<Predictor>> ChoosePredictors(const ModularEncodeOptions& options);
ValueOrStatus<std::vector<int32_t>> ChooseProperties(const ModularEncodeOptions& options);

// Each sample is one short record, so that sorting them into the two sides of a split moves a few
// words per sample, and the samples of a node lie together.
class TreeLearningSamples {
 public:
  // A record holds how often the sample occurred, then a byte per predictor, then one per property.
  using Count = uint16_t;
  static constexpr size_t kTokensOffset = sizeof(Count);

  static ValueOrStatus<TreeLearningSamples> Create(const VornMemoryManager* memory,
                                                   std::vector<Predictor> predictors,
                                                   std::vector<QuantizedProperty> properties);

  // Takes a random share of the samples of a channel that is not empty.
  Status GatherTreeSamples(const ModularImage& image, size_t channel, size_t stream_index,
                           const WeightedPredictorParams& weighted_params,
                           const ModularEncodeOptions& options);

  const VornMemoryManager* memory() const { return words_.memory(); }
  const std::vector<Predictor>& predictors() const { return predictors_; }
  const std::vector<QuantizedProperty>& properties() const { return properties_; }

  // Equal samples may share a record.
  size_t num_records() const { return num_records_; }
  uint64_t num_samples() const { return num_samples_; }

  size_t record_bytes() const { return record_words_ * sizeof(uint32_t); }
  size_t BucketOffset(size_t position) const {
    return kTokensOffset + predictors_.size() + position;
  }
  const uint8_t* Record(size_t index) const {
    return reinterpret_cast<const uint8_t*>(words_.data() + index * record_words_);
  }
  static Count CountOf(const uint8_t* record) {
    Count count;
    std::memcpy(&count, record, sizeof(count));
    return count;
  }

  // Moves the records whose bucket of the property at `position` is at most `bucket` to the front
  // of the range, and returns where the others begin. No sample may be gathered afterwards.
  size_t PartitionSamples(size_t begin, size_t end, size_t position, uint8_t bucket);

 private:
  class RowSampler;

  bool NeedsWeightedPredictor() const;

  // Keeps the `count` records that follow the last one, or counts them in earlier ones.
  void MergeNewRecords(size_t count);

  std::vector<Predictor> predictors_;
  std::vector<QuantizedProperty> properties_;
  size_t record_words_ = 0;
  size_t num_records_ = 0;
  uint64_t num_samples_ = 0;
  ManagedVector<uint32_t> words_;
  // By hash, the latest record that has it. Merging only saves time and memory, and the tree is the
  // same without it, so the table is kept small enough to stay in the cache.
  ManagedArray<uint32_t> recent_records_;
};

}  // namespace vorn
