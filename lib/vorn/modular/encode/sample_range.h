// The span of a stream's samples, and which properties of an MA tree it keeps within 32 bits.

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "vorn/base/span.h"
#include "vorn/modular/encode/encode_options.h"
#include "vorn/modular/modular_image.h"

namespace vorn {

struct SampleRange {
  uint64_t Size() const { return min > max ? 0 : static_cast<uint64_t>(int64_t{max} - min) + 1; }
  void Include(const SampleRange& other) {
    min = std::min(min, other.min);
    max = std::max(max, other.max);
  }

  int32_t min = INT32_MAX;
  int32_t max = INT32_MIN;
};

SampleRange ChannelMinMax(const ModularChannel& channel);

// Of the channels that the streams code, each under its own options.
SampleRange CodedSampleRange(Span<const ModularImage> images,
                             Span<const ModularEncodeOptions> options);

// Whether samples in `samples` can give the property a value beyond 32 bits. The value then wraps,
// but a decoder that forms it in wider arithmetic would take another branch, so the encoder splits
// on no such property.
bool PropertyCanWrap(int32_t number, const SampleRange& samples);

}  // namespace vorn
