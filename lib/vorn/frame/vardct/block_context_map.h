// Sorts blocks into at most 16 contexts for coding their HF coefficients: by channel, order bucket,
// quantisation value and quantised LF value.

#pragma once

#include <vorn/memory_manager.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/base/bit_reader.h"
#include "vorn/base/status.h"
#include "vorn/frame/vardct/channel_order.h"
#include "vorn/frame/vardct/transform_kind.h"
#include "vorn/headers/field_coders.h"

namespace vorn {

struct BlockContextMap {
  static constexpr size_t kMaxContexts = 16;
  // The limit of num_lf_contexts x (quant_thresholds.size() + 1).
  static constexpr size_t kMaxThresholdClasses = 64;
  // The entries of `context_map` per such class.
  static constexpr size_t kEntriesPerClass = 3 * kNumOrderBuckets;

  static constexpr size_t kThresholdCountBits = 4;
  // Of the zig-zag value.
  static constexpr U32Coding kLfThresholdCoding{Bits(4), BitsOffset(8, 16), BitsOffset(16, 272),
                                                BitsOffset(32, 65808)};
  // Of the value minus 1.
  static constexpr U32Coding kQuantThresholdCoding{Bits(2), BitsOffset(3, 4), BitsOffset(5, 12),
                                                   BitsOffset(8, 44)};

  BlockContextMap() { SetDefault(); }

  void SetDefault();
  bool IsDefault() const;

  Status Decode(const VornMemoryManager* memory, BitReader& reader);

  // From a block's quantised LF values. Below num_lf_contexts.
  uint8_t LfContext(int32_t x, int32_t y, int32_t b) const {
    size_t context = 0;
    const auto append_class = [&](const std::vector<int32_t>& thresholds, int32_t value) {
      context *= thresholds.size() + 1;
      for (const int32_t threshold : thresholds) context += value > threshold;
    };
    append_class(lf_thresholds[0], x);
    append_class(lf_thresholds[2], b);
    append_class(lf_thresholds[1], y);
    return static_cast<uint8_t>(context);
  }

  size_t Context(size_t lf_context, uint32_t quant, size_t bucket, size_t channel) const {
    size_t quant_class = 0;
    for (const uint32_t threshold : quant_thresholds) quant_class += quant > threshold;
    const size_t row = CodingPosition(channel) * kNumOrderBuckets + bucket;
    const size_t quant_row = row * (quant_thresholds.size() + 1) + quant_class;
    return context_map[quant_row * num_lf_contexts + lf_context];
  }

  // For X, Y and B.
  std::array<std::vector<int32_t>, 3> lf_thresholds;
  std::vector<uint32_t> quant_thresholds;
  std::vector<uint8_t> context_map;
  // The largest entry of the map, plus 1.
  size_t num_contexts = 0;
  // The product over the channels of their LF threshold count plus 1.
  size_t num_lf_contexts = 0;
};

}  // namespace vorn
