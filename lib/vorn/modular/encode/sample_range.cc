/*
 * Finds the span of a stream's samples and tells from it which MA tree properties could leave 32
 * bits. CodedSampleRange merges the ranges of the coded channels, and PropertyCanWrap bounds each
 * property from the merged range by interval arithmetic in 64 bits. It considers worst cases, not
 * the actual neighbours, so it may report a wrap that never occurs.
 */
#include "vorn/modular/encode/sample_range.h"

#include <algorithm>

#include "vorn/modular/ma_tree.h"

namespace vorn {
namespace {

struct Bounds {
  bool FitsIn32Bits() const { return low >= INT32_MIN && high <= INT32_MAX; }

  int64_t low;
  int64_t high;
};

// The lowest result pairs the low end of one with the high end of the other: 0 to 255 minus itself
// spans -255 to 255.
Bounds Difference(const Bounds& a, const Bounds& b) { return {a.low - b.high, a.high - b.low}; }

}  // namespace

SampleRange ChannelMinMax(const ModularChannel& channel) {
  // An empty channel keeps min above max, which changes nothing when it is included in another
  // range.
  SampleRange range;
  if (channel.empty()) return range;
  for (size_t y = 0; y < channel.height; ++y) {
    for (const int32_t sample : Span<const int32_t>(channel.Row(y), channel.width)) {
      range.min = std::min(range.min, sample);
      range.max = std::max(range.max, sample);
    }
  }
  return range;
}

SampleRange CodedSampleRange(Span<const ModularImage> images,
                             Span<const ModularEncodeOptions> options) {
  VORN_ASSERT(images.size() == options.size());
  SampleRange range;
  for (size_t i = 0; i < images.size(); ++i) {
    const ModularImage& image = images[i];
    const size_t num_coded = image.MeasureStream(options[i].max_channel_size).num_channels;
    for (size_t c = 0; c < num_coded; ++c) range.Include(ChannelMinMax(image.channels[c]));
  }
  return range;
}

bool PropertyCanWrap(int32_t number, const SampleRange& samples) {
  using namespace property;
  if (samples.min > samples.max) return false;
  // Neighbours beyond the edge of a channel are 0.
  const Bounds neighbour{std::min<int64_t>(samples.min, 0), std::max<int64_t>(samples.max, 0)};
  const Bounds difference = Difference(neighbour, neighbour);
  // Bounds north + west - northwest. Samples from 0 to 255 give -255 to 510; samples from 0 to
  // 2^30 can reach 2^31, which no longer fits, although their differences do.
  const Bounds gradient = {2 * neighbour.low - neighbour.high, 2 * neighbour.high - neighbour.low};
  // The gradient of the sample before, or 0 at the start of a row.
  const Bounds earlier_gradient{std::min<int64_t>(gradient.low, 0),
                                std::max<int64_t>(gradient.high, 0)};
  // The magnitude of INT32_MIN is the only one that 32 signed bits cannot hold.
  const bool has_lowest = samples.min == INT32_MIN;

  if (number >= kFirstReference) {
    switch ((number - kFirstReference) % kPerReference) {
      case kReferenceAbsValue:
        return has_lowest;
      case kReferenceValue:
        return false;
      default:
        // The gradient predictor's value lies between its neighbours.
        return !difference.FitsIn32Bits();
    }
  }
  switch (number) {
    case kAbsNorth:
    case kAbsWest:
      return has_lowest;
    case kWestMinusItsGradient:
      return !gradient.FitsIn32Bits() || !Difference(neighbour, earlier_gradient).FitsIn32Bits();
    case kGradient:
      return !gradient.FitsIn32Bits();
    case kWestMinusNorthWest:
    case kNorthWestMinusNorth:
    case kNorthMinusNorthEast:
    case kNorthMinusNorthNorth:
    case kWestMinusWestWest:
      return !difference.FitsIn32Bits();
    default:
      // Coordinates, static properties, plain neighbours, and the weighted predictor's error,
      // which is kept in 32 bits.
      return false;
  }
}

}  // namespace vorn
