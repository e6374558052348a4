// Divides the values of each property into at most 256 buckets. Tree learning keeps only a sample's
// buckets, and tries splits only at the thresholds between them.

#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/base/span.h"
#include "vorn/modular/encode/encode_options.h"
#include "vorn/modular/encode/multiplier_region.h"
#include "vorn/modular/modular_image.h"

namespace vorn {

class QuantizedProperty {
 public:
  static constexpr size_t kMaxBuckets = 256;

  // `thresholds` ascend. Those that would need more buckets are dropped.
  QuantizedProperty(int32_t number, std::vector<int32_t> thresholds);

  int32_t number() const { return number_; }
  // A bucket is above b exactly when its values are above threshold b.
  const std::vector<int32_t>& thresholds() const { return thresholds_; }

  VORN_INLINE uint8_t Bucket(int32_t value) const {
    return buckets_[std::min(std::max(value, -kMaxMagnitude), kMaxMagnitude) + kMaxMagnitude];
  }

 private:
  // Larger values share the bucket of this one.
  static constexpr int32_t kMaxMagnitude = 511;

  int32_t number_;
  std::vector<int32_t> thresholds_;
  std::array<uint8_t, 2 * kMaxMagnitude + 1> buckets_;
};

// What the thresholds are derived from: sample counts, and a sparse subsample of the values.
class PropertyStatistics {
 public:
  // For each stream that the tree will serve.
  void CollectQuantizationSamples(const ModularImage& image, const ModularEncodeOptions& options,
                                  size_t stream_index);

  // Aims at `levels` buckets of equal weight. The static properties are cut at the borders of
  // `regions` instead, if any differs from those of `box`.
  std::vector<QuantizedProperty> QuantizeProperties(Span<const int32_t> numbers, int32_t levels,
                                                    const StaticPropertyBox& box,
                                                    Span<const MultiplierRegion> regions) const;

 private:
  class ValueCounts {
   public:
    void Add(int32_t value) {
      ++counts_[std::clamp(value, -kMaxMagnitude, kMaxMagnitude) + kMaxMagnitude];
    }
    ValueCounts Magnitudes() const;
    std::vector<int32_t> Quantiles(uint64_t levels) const;

   private:
    static constexpr int32_t kMaxMagnitude = 512;
    std::vector<uint64_t> counts_ = std::vector<uint64_t>(2 * kMaxMagnitude + 1);
  };

  std::vector<int32_t> SampleThresholds(int32_t number, uint64_t levels) const;

  std::vector<uint64_t> stream_counts_;
  std::vector<uint64_t> channel_counts_;
  ValueCounts values_;
  // Between horizontal neighbours.
  ValueCounts differences_;
};

// The indices at which the running sum of `counts` passes each of `levels` equal parts, and all
// indices but the last from where it is complete.
std::vector<int32_t> QuantilesFromHistogram(Span<const uint64_t> counts, uint64_t levels);

}  // namespace vorn
