/*
 * Turns properties of samples into buckets for tree learning. CollectQuantizationSamples runs
 * first, once for each stream, and adds to shared histograms of values, horizontal differences and
 * sample counts. QuantizeProperties then derives thresholds for each property, from region
 * borders, fixed tables or quantiles of those histograms. Each list becomes a QuantizedProperty,
 * whose table maps a value to its bucket by lookup.
 */
#include "vorn/modular/encode/property_quantization.h"

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <numeric>
#include <utility>

#include "vorn/base/integer_math.h"
#include "vorn/modular/encode/sampling_random.h"

namespace vorn {
namespace {

// The positive thresholds of the weighted predictor's error. Zero and their negatives go with them.
constexpr int32_t kCoarseErrorSteps[] = {1, 3, 7, 15, 31, 63, 127};
constexpr int32_t kMediumErrorSteps[] = {1, 3, 5, 7, 11, 15, 23, 31, 47, 63, 95, 127, 191, 255};
constexpr int32_t kFineErrorSteps[] = {1,  2,  3,  4,  5,  6,  7,  9,   11,  13,  15,  19,  23, 27,
                                       31, 39, 47, 55, 63, 79, 95, 111, 127, 159, 191, 223, 255};

// The level count only selects a table. The coarse one has 7 steps, which with their negatives and
// zero make 15 thresholds, or 16 buckets.
std::vector<int32_t> WeightedPropertyThresholds(uint64_t levels) {
  using Steps = Span<const int32_t>;
  const Steps steps = levels < 32   ? Steps(kCoarseErrorSteps)
                      : levels < 64 ? Steps(kMediumErrorSteps)
                                    : Steps(kFineErrorSteps);
  std::vector<int32_t> thresholds;
  // Runs backwards so that the negated steps come out ascending, as QuantizedProperty needs.
  for (size_t i = steps.size(); i-- > 0;) thresholds.push_back(-steps[i]);
  thresholds.push_back(0);
  thresholds.insert(thresholds.end(), steps.begin(), steps.end());
  return thresholds;
}

// Evenly over a group of the usual size.
std::vector<int32_t> CoordinateThresholds(uint64_t levels) {
  constexpr uint64_t kExtent = 256;
  std::vector<int32_t> thresholds;
  // Four levels give 63, 127 and 191. The 1 is taken off because a value equal to the threshold
  // stays below the split, so the cut falls between 63 and 64. One level gives no threshold.
  for (uint64_t j = 1; j < levels; ++j)
    thresholds.push_back(static_cast<int32_t>(kExtent * j / levels) - 1);
  return thresholds;
}

std::vector<int32_t> RegionThresholds(int32_t axis, const StaticPropertyBox& box,
                                      Span<const MultiplierRegion> regions) {
  std::vector<int32_t> thresholds;
  for (const MultiplierRegion& region : regions) {
    // A border shared with the box has nothing on its far side to separate. For others, a region
    // from 3 up to but not including 7 gives the thresholds 2 and 6.
    if (region.box.Begin(axis) != box.Begin(axis))
      thresholds.push_back(static_cast<int32_t>(region.box.Begin(axis) - 1));
    if (region.box.End(axis) != box.End(axis))
      thresholds.push_back(static_cast<int32_t>(region.box.End(axis) - 1));
  }
  // Adjoining regions report the same border twice, and in no set order, while the thresholds have
  // to ascend.
  std::sort(thresholds.begin(), thresholds.end());
  thresholds.erase(std::unique(thresholds.begin(), thresholds.end()), thresholds.end());
  return thresholds;
}

// The gaps between samples that are each taken with a fixed probability: one random number for each
// sample taken, rather than for each passed.
class GeometricSkips {
 public:
  // The probability must stay below 1, where the logarithm would be infinite; the caller caps it
  // at 0.99. A tiny one leaves 1 - p at exactly 1, whose logarithm of 0 makes the scale infinite,
  // and Next() tests for that.
  GeometricSkips(float probability, size_t stream_index)
      : random_(stream_index), scale_(1.0f / std::log(1.0f - probability)) {}

  uint64_t Next() {
    // The probability is too small to tell from zero.
    if (!std::isfinite(scale_)) return UINT32_MAX;
    // The top 23 bits give a number from 0 up to but not including 1, so the logarithm below never
    // sees 0. With a probability of 0.5, a draw of 0.8 gives ln 0.2 / ln 0.5 = 2.32, so two
    // samples are skipped.
    const float uniform = static_cast<float>(random_.Next() >> (64 - 23)) * 0x1p-23f;
    return SaturatingCast<uint32_t>(std::log(1.0f - uniform) * scale_);
  }

 private:
  XorShift128Plus random_;
  float scale_;
};

}  // namespace

QuantizedProperty::QuantizedProperty(int32_t number, std::vector<int32_t> thresholds)
    : number_(number), thresholds_(std::move(thresholds)) {
  // Cuts off the highest thresholds. At most 255 remain, so the last bucket is 255 and fits the
  // byte in the table.
  thresholds_.resize(std::min(thresholds_.size(), kMaxBuckets - 1));
  size_t bucket = 0;
  // Values and thresholds both ascend, so one pass fills the table. Thresholds 0 and 5 put values
  // up to 0 in bucket 0, 1 to 5 in bucket 1, and the rest in bucket 2.
  for (int32_t value = -kMaxMagnitude; value <= kMaxMagnitude; ++value) {
    while (bucket < thresholds_.size() && thresholds_[bucket] < value) ++bucket;
    buckets_[value + kMaxMagnitude] = static_cast<uint8_t>(bucket);
  }
}

std::vector<int32_t> QuantilesFromHistogram(Span<const uint64_t> counts, uint64_t levels) {
  const uint64_t total = std::accumulate(counts.begin(), counts.end(), uint64_t{0});
  std::vector<int32_t> indices;
  uint64_t sum = 0;
  uint64_t level = 1;
  // The last index is left out, as nothing lies above it to split off. Counts of 1, 1, 5, 1 in
  // four levels have the marks 2, 4 and 6: index 1 reaches the first, and index 2 passes all of
  // them but is listed once.
  for (size_t i = 0; i + 1 < counts.size(); ++i) {
    sum += counts[i];
    if (sum < level * total / levels) continue;
    indices.push_back(static_cast<int32_t>(i));
    while (sum > level * total / levels) ++level;
  }
  return indices;
}

PropertyStatistics::ValueCounts PropertyStatistics::ValueCounts::Magnitudes() const {
  ValueCounts magnitudes;
  for (int32_t value = -kMaxMagnitude; value <= kMaxMagnitude; ++value) {
    // The result keeps the layout of signed counts with its negative half empty, so Quantiles
    // works on it unchanged.
    magnitudes.counts_[std::abs(value) + kMaxMagnitude] += counts_[value + kMaxMagnitude];
  }
  return magnitudes;
}

std::vector<int32_t> PropertyStatistics::ValueCounts::Quantiles(uint64_t levels) const {
  const auto first =
      std::find_if(counts_.begin(), counts_.end(), [](uint64_t n) { return n != 0; });
  if (first == counts_.end()) return {};
  // Starts at the lowest value seen. With fewer samples than levels the first mark rounds down to
  // 0, and each empty entry before that value would otherwise become a threshold.
  std::vector<uint64_t> from_lowest(first, counts_.end());
  from_lowest.resize(counts_.size());
  std::vector<int32_t> thresholds = QuantilesFromHistogram(from_lowest, levels);
  const int32_t lowest = static_cast<int32_t>(first - counts_.begin()) - kMaxMagnitude;
  for (int32_t& threshold : thresholds) threshold += lowest;
  return thresholds;
}

void PropertyStatistics::CollectQuantizationSamples(const ModularImage& image,
                                                    const ModularEncodeOptions& options,
                                                    size_t stream_index) {
  if (!(options.tree_sample_fraction > 0)) return;
  // The lists only grow, so the counts of earlier streams are kept.
  stream_counts_.resize(std::max(stream_counts_.size(), stream_index + 1));
  channel_counts_.resize(std::max(channel_counts_.size(), image.channels.size()));

  // A fraction of 0.5 gives a probability of 0.05, or about one sample in 20.
  GeometricSkips skips(static_cast<float>(std::min(0.1 * options.tree_sample_fraction, 0.99)),
                       stream_index);
  // Counts on through the rows, and from one channel into the next.
  uint64_t position = skips.Next();
  const size_t num_channels = image.NumLeadingChannelsWithin(options.max_channel_size);
  for (size_t c = 0; c < num_channels; ++c) {
    const ModularChannel& channel = image.channels[c];
    // The first sample of a row is compared with the one to its right, so a row needs at least
    // two.
    if (channel.width < 2) continue;
    stream_counts_[stream_index] += channel.NumSamples();
    channel_counts_[c] += channel.NumSamples();
    // The inner loop ends only once the position is past the row, so taking off the width cannot
    // wrap. What remains is the distance into the next row.
    for (size_t y = 0; y < channel.height; ++y, position -= channel.width) {
      const int32_t* row = channel.Row(y);
      for (; position < channel.width; position += skips.Next() + 1) {
        const auto x = static_cast<size_t>(position);
        values_.Add(row[x]);
        differences_.Add(WrappingSub(row[x], row[x > 0 ? x - 1 : 1]));
      }
    }
  }
}

std::vector<int32_t> PropertyStatistics::SampleThresholds(int32_t number, uint64_t levels) const {
  using namespace property;
  if (number >= kFirstReference) {
    const int32_t kind = (number - kFirstReference) % kPerReference;
    const ValueCounts& counts =
        kind == kReferenceAbsValue || kind == kReferenceValue ? values_ : differences_;
    const bool is_magnitude = kind == kReferenceAbsValue || kind == kReferenceAbsResidual;
    return is_magnitude ? counts.Magnitudes().Quantiles(levels) : counts.Quantiles(levels);
  }
  switch (number) {
    case kChannel:
      return QuantilesFromHistogram(channel_counts_, levels);
    case kStream:
      return QuantilesFromHistogram(stream_counts_, levels);
    case kY:
    case kX:
      return CoordinateThresholds(levels);
    case kAbsNorth:
    case kAbsWest:
      return values_.Magnitudes().Quantiles(levels);
    case kNorth:
    case kWest:
    case kWestMinusItsGradient:
      return values_.Quantiles(levels);
    case kWeightedError:
      return WeightedPropertyThresholds(levels);
    default:
      return differences_.Quantiles(levels);
  }
}

std::vector<QuantizedProperty> PropertyStatistics::QuantizeProperties(
    Span<const int32_t> numbers, int32_t levels, const StaticPropertyBox& box,
    Span<const MultiplierRegion> regions) const {
  std::vector<QuantizedProperty> properties;
  properties.reserve(numbers.size());
  for (const int32_t number : numbers) {
    std::vector<int32_t> thresholds;
    if (number < property::kNumStatic) thresholds = RegionThresholds(number, box, regions);
    // A static property that no region border cuts falls back to sample counts or coordinates. At
    // least one level is asked for, because the quantiles divide by it.
    if (thresholds.empty()) thresholds = SampleThresholds(number, std::max(levels, 1));
    properties.emplace_back(number, std::move(thresholds));
  }
  return properties;
}

}  // namespace vorn
