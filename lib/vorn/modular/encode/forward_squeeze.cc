/*
 * Splits channels into pair averages and residuals, one step at a time. SqueezeChannelList walks
 * the steps and calls back with a source and two outputs, which are set up and then filled in the
 * step's direction. A residual is the difference within a pair minus the tendency expected from
 * its surroundings, so smooth slopes leave small values.
 */
#include "vorn/modular/encode/forward_squeeze.h"

#include <algorithm>

#include "vorn/modular/squeeze.h"

namespace vorn {
namespace {

// Rounds toward `first`.
constexpr int32_t PairAverage(int32_t first, int32_t second) {
  // The sum is taken in 64 bits as it may overflow 32. The pair 3, 6 gives 9 >> 1 = 4, while 6, 3
  // gives 10 >> 1 = 5.
  return static_cast<int32_t>((int64_t{first} + second + (first > second)) >> 1);
}

VORN_INLINE int32_t PairResidual(int32_t first, int32_t second, int32_t before, int32_t average,
                                 int32_t next) {
  // `before` is the actual sample ahead of the pair, but `next` is only an average, because an
  // inverse that runs forward has not restored the samples there yet.
  return static_cast<int32_t>(int64_t{first} - second - SqueezeTendency(before, average, next));
}

// In both directions, a last sample without a partner is paired with itself.
void SqueezeChannelHorizontal(const ModularChannel& from, ModularChannel& averages,
                              ModularChannel& residuals) {
  for (size_t y = 0; y < from.height; ++y) {
    const int32_t* row = from.Row(y);
    int32_t* average = averages.Row(y);
    // The row's averages are finished first, since each residual also needs the average to its
    // right.
    for (size_t x = 0; x < averages.width; ++x) {
      average[x] = PairAverage(row[2 * x], row[std::min(2 * x + 1, from.width - 1)]);
    }
    if (residuals.empty()) continue;
    int32_t* residual = residuals.Row(y);
    // Covers complete pairs only, so 2 * x + 1 needs no clamp. At the ends, the pair's own average
    // stands in for the missing neighbour.
    for (size_t x = 0; x < residuals.width; ++x) {
      residual[x] = PairResidual(row[2 * x], row[2 * x + 1], x > 0 ? row[2 * x - 1] : average[0],
                                 average[x], average[std::min(x + 1, averages.width - 1)]);
    }
  }
}

void SqueezeChannelVertical(const ModularChannel& from, ModularChannel& averages,
                            ModularChannel& residuals) {
  for (size_t y = 0; y < averages.height; ++y) {
    const int32_t* first = from.Row(2 * y);
    const int32_t* second = from.Row(std::min(2 * y + 1, from.height - 1));
    std::transform(first, first + from.width, second, averages.Row(y), PairAverage);
  }
  // A separate pass, because each residual row reads the averages of the row below.
  for (size_t y = 0; y < residuals.height; ++y) {
    const int32_t* first = from.Row(2 * y);
    const int32_t* second = from.Row(2 * y + 1);
    const int32_t* average = averages.Row(y);
    const int32_t* before = y > 0 ? from.Row(2 * y - 1) : average;
    const int32_t* next = averages.Row(std::min(y + 1, averages.height - 1));
    int32_t* residual = residuals.Row(y);
    for (size_t x = 0; x < from.width; ++x) {
      residual[x] = PairResidual(first[x], second[x], before[x], average[x], next[x]);
    }
  }
}

}  // namespace

Status ForwardSqueeze(ModularImage& image, Span<const SqueezeStep> steps) {
  const auto squeeze = [&](const SqueezeStep& step, const ModularChannel& from,
                           ModularChannel& averages, ModularChannel& residuals) {
    VORN_TRY(averages.Shrink(image.memory));
    VORN_TRY(residuals.Shrink(image.memory));
    (step.horizontal ? SqueezeChannelHorizontal : SqueezeChannelVertical)(from, averages,
                                                                          residuals);
    return Status::Ok();
  };
  return SqueezeChannelList(steps, image, squeeze);
}

}  // namespace vorn
