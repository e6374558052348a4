/*
 * Reduces image channels to packed records that tree learning can count and sort. A record holds a
 * count, a token byte for each predictor and a bucket byte for each property, padded to whole
 * 32-bit words. Row by row, RowSampler writes fresh records behind those kept so far, and
 * MergeNewRecords folds them into equal earlier ones or keeps them. PartitionSamples later
 * reorders ranges of records as leaves are split. Create fixes the record layout, so it has to
 * come first, and all gathering has to be done before partitioning starts.
 */
#include "vorn/modular/encode/tree_samples.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "vorn/base/integer_math.h"
#include "vorn/modular/encode/sampling_random.h"
#include "vorn/modular/row_prediction.h"

namespace vorn {
namespace {

// LeafSamples marks constant properties in a 64-bit mask with one bit per position, so the list
// must not outgrow it.
constexpr size_t kMaxLearnedProperties = 63;
// The table of recent records has 2^14 = 16384 slots, each with the index of a record or
// kNoRecord.
constexpr uint32_t kLog2RecentRecords = 14;
constexpr uint32_t kNoRecord = UINT32_MAX;

// A channel gives at least this many samples, if it has them.
constexpr double kMinSamplesPerChannel = 1024;

// A sample is taken if 32 random bits are at most this.
uint64_t SamplingThreshold(float tree_sample_fraction, uint64_t channel_samples) {
  // Zero, negative fractions and NaN all end here. A threshold of 0 still lets a sample through if
  // its 32 random bits are all 0.
  if (!(tree_sample_fraction > 0)) return 0;
  // For 4096 samples and a fraction of 0.1, the minimum asks for 1024 / 4096 = 0.25 and wins,
  // which gives 1024 samples on average. For 500 samples the quotient is 2.048; it is capped at 1,
  // and every sample is taken.
  const double fraction = std::max<double>(
      tree_sample_fraction, kMinSamplesPerChannel / static_cast<double>(channel_samples));
  return static_cast<uint64_t>(std::min(fraction, 1.0) * UINT32_MAX);
}

// Most residuals are small, but which are is too irregular for a branch.
constexpr auto kSmallValueTokens = [] {
  std::array<uint8_t, 1024> tokens{};
  for (uint32_t value = 0; value < tokens.size(); ++value) {
    tokens[value] = static_cast<uint8_t>(kSampleTokenParams.Split(value).token);
  }
  return tokens;
}();

// Zigzag coding maps residuals from -512 to 511 to 0 to 1023, which the table covers. Others are
// split on the spot with the same parameters, so both ways agree. The cast keeps only the low 32
// bits of the residual.
VORN_INLINE uint8_t SampleToken(int64_t residual) {
  const uint32_t value = ZigZagEncode(static_cast<int32_t>(residual));
  if (VORN_LIKELY(value < kSmallValueTokens.size())) return kSmallValueTokens[value];
  return static_cast<uint8_t>(kSampleTokenParams.Split(value).token);
}

template <typename T>
void EraseFirst(std::vector<T>& list, T value) {
  const auto found = std::find(list.begin(), list.end(), value);
  if (found != list.end()) list.erase(found);
}

// Without a branch on the bucket: every record is exchanged, if only with another that stays
// behind. `kWords` is 0 for a size that is not known at compile time.
template <size_t kWords>
uint32_t* PartitionRecords(uint32_t* begin, uint32_t* end, size_t any_words, size_t bucket_offset,
                           uint8_t bucket) {
  const size_t words = kWords != 0 ? kWords : any_words;
  // Records before `boundary` have buckets up to `bucket`, and those from there to `record` have
  // higher ones. With buckets 5, 1, 3 and a limit of 3, the 5 changes places with the 1 and then
  // with the 3, which leaves 1, 3, 5 and the boundary at the 5. The order within either side is
  // not kept.
  uint32_t* boundary = begin;
  for (uint32_t* record = begin; record != end; record += words) {
    // Has to be read before the exchange, which may put another record in this place.
    const size_t goes_first = reinterpret_cast<const uint8_t*>(record)[bucket_offset] <= bucket;
    for (size_t i = 0; i < words; ++i) std::swap(record[i], boundary[i]);
    boundary += goes_first * words;
  }
  return boundary;
}

}  // namespace

// The order of the list matters: its first entry becomes the predictor of the root, and the token
// bytes of a record follow the same order.
ValueOrStatus<std::vector<Predictor>> ChoosePredictors(const ModularEncodeOptions& options) {
  std::vector<Predictor> list;
  if (options.tree_mode == ModularTreeMode::kWeightedOnly) {
    list = {Predictor::kWeighted};
  } else if (options.predictor == Predictor::kAutomatic) {
    list = {Predictor::kGradient};
  } else if (options.predictor == Predictor::kWeightedOrGradient) {
    list = {Predictor::kWeighted, Predictor::kGradient};
  } else if (options.predictor == Predictor::kAny) {
    // Earlier entries win ties.
    for (const int id : {6, 5, 2, 3, 4, 1, 0, 7, 8, 9, 10, 11, 12, 13})
      list.push_back(static_cast<Predictor>(id));
  } else {
    VORN_REQUIRE(static_cast<size_t>(options.predictor) < kNumPredictors);
    list = {options.predictor};
  }
  // This leaves kGradient of the pair kWeighted and kGradient. If kWeighted was the only entry,
  // the list is now empty and the options are rejected.
  if (options.tree_mode == ModularTreeMode::kNoWeighted) EraseFirst(list, Predictor::kWeighted);
  VORN_REQUIRE(!list.empty());
  return list;
}

// Two of the modes replace the caller's list, and kNoWeighted only strips an entry from it. The
// checks come last so that they cover the final list, whose numbers later index the computed
// property values.
ValueOrStatus<std::vector<int32_t>> ChooseProperties(const ModularEncodeOptions& options) {
  std::vector<int32_t> list = options.properties;
  if (options.tree_mode == ModularTreeMode::kGradientOnly) list = {property::kGradient};
  if (options.tree_mode == ModularTreeMode::kWeightedOnly) list = {property::kWeightedError};
  if (options.tree_mode == ModularTreeMode::kNoWeighted) EraseFirst(list, property::kWeightedError);
  VORN_REQUIRE(!list.empty() && list.size() <= kMaxLearnedProperties);
  for (const int32_t number : list) VORN_REQUIRE(number >= 0 && number < property::kCount);
  return list;
}

// Writes the records of one channel, row by row.
class TreeLearningSamples::RowSampler {
 public:
  RowSampler(const TreeLearningSamples& samples, const ModularChannel& channel,
             SampleProperties& properties, WeightedPredictorState* weighted, uint64_t threshold)
      : samples_(samples),
        channel_(channel),
        properties_(properties),
        weighted_(weighted),
        threshold_(threshold) {}

  // Returns how many records it wrote. There is room for one per column.
  size_t SampleRow(size_t y, uint32_t* records) {
    properties_.BeginRow(y);
    return weighted_ != nullptr ? Sample<true>(y, records) : Sample<false>(y, records);
  }

 private:
  template <bool kWeighted>
  size_t Sample(size_t y, uint32_t* const records) {
    // Locals, because the compiler must assume that storing a byte changes any member.
    const Span<const Predictor> predictors = samples_.predictors_;
    const Span<const QuantizedProperty> quantized = samples_.properties_;
    const size_t record_words = samples_.record_words_;
    const uint64_t threshold = threshold_;
    SampleProperties& properties = properties_;
    XorShift128Plus random = random_;
    const int32_t* row = channel_.Row(y);

    uint32_t* next = records;
    PredictRow<kWeighted>(
        channel_, y, weighted_,
        [&](size_t x, const Neighbours& at, const WeightedPrediction& weighted) VORN_INLINE_LAMBDA {
          const int32_t sample = row[x];
          const int32_t* values = properties.Compute(x, at, weighted.max_error);
          // A sample that is not taken leaves `next` where it is, so the records stay dense. A
          // threshold of UINT32_MAX takes every sample.
          if (random.Next() >> 32 > threshold) return sample;

          // The count starts at 0, and so does the padding.
          next[0] = next[record_words - 1] = 0;
          uint8_t* out = reinterpret_cast<uint8_t*>(next) + kTokensOffset;
          for (const Predictor predictor : predictors)
            *out++ = SampleToken(sample - Predict(predictor, at, weighted.value));
          for (const QuantizedProperty& property : quantized)
            *out++ = property.Bucket(values[property.number()]);
          next += record_words;
          return sample;
        });
    // Stored back so that the next row continues the random sequence instead of repeating it.
    random_ = random;
    return static_cast<size_t>(next - records) / record_words;
  }

  const TreeLearningSamples& samples_;
  const ModularChannel& channel_;
  SampleProperties& properties_;
  WeightedPredictorState* weighted_;
  uint64_t threshold_;
  XorShift128Plus random_;
};

ValueOrStatus<TreeLearningSamples> TreeLearningSamples::Create(
    const VornMemoryManager* memory, std::vector<Predictor> predictors,
    std::vector<QuantizedProperty> properties) {
  TreeLearningSamples samples;
  samples.predictors_ = std::move(predictors);
  samples.properties_ = std::move(properties);
  // The offset just past the last bucket is the record's size in bytes; 6 bytes, for example, take
  // 2 words. Buckets come after the tokens, so both lists must be in place before this.
  samples.record_words_ =
      DivCeil(samples.BucketOffset(samples.properties_.size()), sizeof(uint32_t));
  samples.words_ = ManagedVector<uint32_t>(memory);
  VORN_TRY_ASSIGN(samples.recent_records_, ManagedArray<uint32_t>::CreateFilled(
                                               memory, 1u << kLog2RecentRecords, kNoRecord));
  return samples;
}

// The weighted predictor is needed for its own residuals or for the error that serves as a
// property. Otherwise no state is created for it, and rows take the path without it.
bool TreeLearningSamples::NeedsWeightedPredictor() const {
  return std::count(predictors_.begin(), predictors_.end(), Predictor::kWeighted) > 0 ||
         std::any_of(properties_.begin(), properties_.end(), [](const QuantizedProperty& property) {
           return property.number() == property::kWeightedError;
         });
}

Status TreeLearningSamples::GatherTreeSamples(const ModularImage& image, size_t channel,
                                              size_t stream_index,
                                              const WeightedPredictorParams& weighted_params,
                                              const ModularEncodeOptions& options) {
  const ModularChannel& source = image.channels[channel];
  const bool with_rare =
      std::any_of(properties_.begin(), properties_.end(), [](const QuantizedProperty& property) {
        return SampleProperties::IsRare(property.number());
      });
  SampleProperties properties;
  VORN_TRY(properties.Init(image, channel, stream_index,
                           std::max(options.previous_channel_properties, 0), with_rare));
  std::optional<WeightedPredictorState> weighted;
  if (NeedsWeightedPredictor()) {
    VORN_TRY_ASSIGN(weighted,
                    WeightedPredictorState::Create(memory(), weighted_params, source.width));
  }

  RowSampler sampler(*this, source, properties, weighted ? &*weighted : nullptr,
                     SamplingThreshold(options.tree_sample_fraction, source.NumSamples()));
  for (size_t y = 0; y < source.height; ++y) {
    // A row gets room for one record per column behind the kept ones. With 100 kept and a width of
    // 64 that makes 164, and if 10 of the new ones stay, the next row starts at 110. So
    // `num_records_`, not the size of `words_`, tells how many are valid. The resize may move
    // them, which is why data() is called anew for each row.
    VORN_TRY(words_.ResizeUninitialized((uint64_t{num_records_} + source.width) * record_words_));
    MergeNewRecords(sampler.SampleRow(y, words_.data() + num_records_ * record_words_));
  }
  return Status::Ok();
}

// Works in place. At most one record is kept for each fresh one read, so writing never overtakes
// reading.
void TreeLearningSamples::MergeNewRecords(size_t count) {
  // The count is the low half of a record's first word.
  constexpr uint32_t kCountMask = std::numeric_limits<Count>::max();
  constexpr uint32_t kGoldenRatio = 0x9E3779B1;
  const size_t words = record_words_;
  uint32_t* const records = words_.data();
  const uint32_t* fresh = records + num_records_ * words;
  for (size_t i = 0; i < count; ++i, fresh += words) {
    // Fresh records have a count of 0, so the hash depends only on tokens and buckets. Its top 14
    // bits pick the slot.
    uint32_t hash = 0;
    for (size_t w = 0; w < words; ++w) hash = ((hash >> 15) ^ hash ^ fresh[w]) * kGoldenRatio;
    uint32_t& recent = recent_records_[hash >> (32 - kLog2RecentRecords)];

    if (recent != kNoRecord) {
      uint32_t* earlier = records + recent * words;
      // Only the count of the earlier record is masked out. All else is compared, so two different
      // records that share a slot are never merged.
      uint32_t difference = (earlier[0] & ~kCountMask) ^ fresh[0];
      for (size_t w = 1; w < words; ++w) difference |= earlier[w] ^ fresh[w];
      // One more would carry a full count into the upper half of the word. The fresh record is
      // kept as a new one instead and takes over the slot.
      if (difference == 0 && (earlier[0] & kCountMask) != kCountMask) {
        ++earlier[0];
        continue;
      }
    }
    // The record that held the slot stays in the list but is no longer found, so equal records can
    // occur more than once. Their counts still add up to the number of samples.
    recent = static_cast<uint32_t>(num_records_);
    uint32_t* kept = records + num_records_++ * words;
    kept[0] = fresh[0] + 1;
    for (size_t w = 1; w < words; ++w) kept[w] = fresh[w];
  }
  num_samples_ += count;
}

// `begin`, `end` and the result are record indices. The result is the first record above the
// boundary: `begin` if all are above it, `end` if none is.
size_t TreeLearningSamples::PartitionSamples(size_t begin, size_t end, size_t position,
                                             uint8_t bucket) {
  // Records of 2 to 4 words get a version whose inner loop has a fixed length, and other sizes
  // pass theirs at run time.
  const auto partition = record_words_ == 2   ? PartitionRecords<2>
                         : record_words_ == 3 ? PartitionRecords<3>
                         : record_words_ == 4 ? PartitionRecords<4>
                                              : PartitionRecords<0>;
  uint32_t* const records = words_.data();
  const uint32_t* boundary =
      partition(records + begin * record_words_, records + end * record_words_, record_words_,
                BucketOffset(position), bucket);
  return static_cast<size_t>(boundary - records) / record_words_;
}

}  // namespace vorn
