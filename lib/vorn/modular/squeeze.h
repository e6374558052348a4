// What both directions of the Squeeze transform share. A step replaces each pair of neighbouring
// samples by their average and a residual, which goes into a new channel.

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/base/function_ref.h"
#include "vorn/base/span.h"
#include "vorn/modular/modular_image.h"

namespace vorn {

// The default steps halve an image until neither side is longer than this.
inline constexpr size_t kMaxUnsqueezedSize = 8;

// The smooth part of the difference within a pair; the residual is the rest. `before` is the sample
// that precedes the pair, `average` the pair's own and `next` that of the following pair. The
// limits keep the pair from overshooting either neighbour.
constexpr int64_t SqueezeTendency(int64_t before, int64_t average, int64_t next) {
  const int64_t slope = 4 * before - 3 * next - average;
  const int64_t limit_before = 2 * (before - average);
  const int64_t limit_after = 2 * (average - next);
  if (before >= average && average >= next) {
    return std::min({(slope + 6) / 12, limit_before + 1, limit_after});
  }
  if (before <= average && average <= next) {
    return std::max({(slope - 6) / 12, limit_before - 1, limit_after});
  }
  return 0;
}

// Halves the image until it is at most 8 x 8. Empty for an image of meta channels only.
std::vector<SqueezeStep> ChooseDefaultSqueezeSteps(const ModularImage& image);

// Is given a channel, and its averages and residuals in their shapes but without planes.
using SqueezeSamples = FunctionRef<Status(const SqueezeStep& step, const ModularChannel& from,
                                          ModularChannel& averages, ModularChannel& residuals)>;

// Step by step, replaces each channel by its averages, and inserts the residual channels.
Status SqueezeChannelList(Span<const SqueezeStep> steps, ModularImage& image, SqueezeSamples fill);

}  // namespace vorn
