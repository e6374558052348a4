/*
 * Both estimates predict every sample, turn a local measure of activity into a context by table
 * lookup, and hand the zig-zag residual to a ResidualCost. That class gathers counts and turns
 * them into bits when its histograms are closed, so CloseHistograms must come before TotalBits.
 * The gradient estimate closes them after each channel, as if each had its own code, while the
 * weighted one lets all channels share a single set.
 */
#include "vorn/modular/encode/cost_estimate.h"

#include <algorithm>
#include <array>
#include <utility>

#include "vorn/base/integer_math.h"
#include "vorn/base/simd.h"
#include "vorn/entropy/encode/symbol_histogram.h"
#include "vorn/entropy/hybrid_uint.h"
#include "vorn/modular/encode/predefined_trees.h"
#include "vorn/modular/row_prediction.h"

namespace vorn {
namespace {

constexpr std::array<int32_t, 17> kSpreadThresholds = {0,  1,  3,  5,   7,   11,  15,  23, 31,
                                                       47, 63, 95, 127, 191, 255, 392, 500};

// Entry i is the number of thresholds above kFirst + i, up to the value kLast.
template <int32_t kFirst, int32_t kLast, typename Thresholds>
constexpr auto CountThresholdsAbove(const Thresholds& thresholds) {
  // For the spread table a value of 4 gives 14, as only 0, 1 and 3 of the 17 thresholds are not
  // above it. Calm areas thus get high contexts, and a value at or above the last threshold gets
  // 0.
  std::array<uint8_t, kLast - kFirst + 1> counts{};
  for (int32_t value = kFirst; value <= kLast; ++value) {
    for (const int32_t threshold : thresholds) {
      if (threshold > value) ++counts[value - kFirst];
    }
  }
  return counts;
}

// Larger spreads would all land in context 0 as well, so the table can end here and its index is
// clamped.
constexpr int32_t kMaxSpread = kSpreadThresholds.back();
constexpr auto kSpreadContexts = CountThresholdsAbove<0, kMaxSpread>(kSpreadThresholds);

// Counts zig-zag residuals by context, and prices them as hybrid integers.
template <size_t kNumContexts>
class ResidualCost {
 public:
  VORN_INLINE void Add(size_t context, uint32_t value) {
    if (VORN_LIKELY(value < kNumSmallValues)) {
      ++small_counts_[context][value];
    } else {
      AddTokens(context, value, 1);
    }
  }

  // What follows is coded with histograms of its own.
  void CloseHistograms() {
    for (size_t context = 0; context < kNumContexts; ++context) {
      for (uint32_t value = 0; value < kNumSmallValues; ++value) {
        // Taking the count also resets it, which leaves the object ready for the next set of
        // histograms.
        const uint32_t count = std::exchange(small_counts_[context][value], 0);
        if (count != 0) AddTokens(context, value, count);
      }
      entropy_ += HistogramBitCost(histograms_[context]);
      histograms_[context].Clear();
    }
  }

  // Small values that are still waiting in `small_counts_` are missing from this sum.
  float TotalBits() const { return entropy_ + static_cast<float>(extra_bits_); }

 private:
  // These are counted as they are, and become tokens only once per histogram.
  static constexpr uint32_t kNumSmallValues = 128;

  void AddTokens(size_t context, uint32_t value, uint32_t count) {
    const SplitValue split = HybridUintParams(4, 2, 0).Split(value);
    histograms_[context].Add(split.token, count);
    // Extra bits cost the same whatever the histogram looks like, so they are summed at once. The
    // price of the tokens depends on the final counts and has to wait for CloseHistograms.
    extra_bits_ += uint64_t{split.extra_bit_count} * count;
  }

  std::array<std::array<uint32_t, kNumSmallValues>, kNumContexts> small_counts_{};
  std::array<SymbolHistogram, kNumContexts> histograms_;
  float entropy_ = 0;
  uint64_t extra_bits_ = 0;
};

using GradientCost = ResidualCost<kSpreadThresholds.size() + 1>;

// For the first row and the first column, whose three neighbours are all the same sample.
void AddEdgeSample(int32_t sample, int32_t neighbour, GradientCost& cost) {
  // With equal neighbours the gradient prediction is that very sample and the spread is 0, hence
  // the fixed context.
  cost.Add(kSpreadContexts[0], ZigZagEncode(WrappingSub(sample, neighbour)));
}

// From the second column on. Rows are padded, so the last vector may reach past `width`.
void AddInteriorRow(const int32_t* row, const int32_t* above, size_t width, GradientCost& cost) {
  // Vectors fill the two buffers, then a scalar loop does the counting. The batch must be a
  // multiple of kLanes, or the last store would run past the buffers.
  constexpr size_t kBatch = 64;
  uint32_t spreads[kBatch], values[kBatch];
  for (size_t x0 = 1; x0 < width; x0 += kBatch) {
    const size_t count = std::min(kBatch, width - x0);
    for (size_t i = 0; i < count; i += kLanes) {
      const size_t x = x0 + i;
      const Int4 w = Load(row + x - 1), n = Load(above + x), nw = Load(above + x - 1);
      const Int4 low = Min(w, n), high = Max(w, n);
      // Clamping the corner equals clamping w + n - nw between w and n, but avoids a separate
      // upper and lower case. With w = 10, n = 14 and nw = 8 the corner becomes 10 and the
      // prediction 14, so a sample of 13 leaves -1.
      const Int4 residual = Load(row + x) - (w + n - Clamp(nw, low, high));
      // Zig-zag in vector form: -1 gives -2 ^ -1 = 1, and 3 gives 6 ^ 0 = 6.
      Store(As<uint32_t>((residual + residual) ^ (residual >> 31)), values + i);
      // The spread can exceed INT32_MAX, so it is compared as unsigned. As a signed number it
      // could turn negative, escape the limit and index outside the table.
      Store(Min(As<uint32_t>(Max(high, nw) - Min(low, nw)), kMaxSpread), spreads + i);
    }
    // Stops at `count`, so lanes that were computed from the padding are never counted.
    for (size_t i = 0; i < count; ++i) cost.Add(kSpreadContexts[spreads[i]], values[i]);
  }
}

}  // namespace

float EstimateModularCost(const ModularImage& image) {
  GradientCost cost;
  for (const ModularChannel& channel : image.channels) {
    if (channel.empty()) continue;
    const int32_t* top = channel.Row(0);
    // The very first sample has no neighbour and is predicted as 0.
    for (size_t x = 0; x < channel.width; ++x) AddEdgeSample(top[x], x > 0 ? top[x - 1] : 0, cost);
    for (size_t y = 1; y < channel.height; ++y) {
      AddEdgeSample(channel.Row(y)[0], channel.Row(y - 1)[0], cost);
      AddInteriorRow(channel.Row(y), channel.Row(y - 1), channel.width, cost);
    }
    cost.CloseHistograms();
  }
  return cost.TotalBits();
}

ValueOrStatus<float> EstimateWeightedPredictorCost(const ModularImage& image,
                                                   const WeightedPredictorParams& params) {
  // The context is the number of thresholds that the error does not exceed.
  constexpr int32_t kLowest = kFixedTreeThresholds.front();
  // One past the last threshold stands for every larger error, which exceeds them all and gets
  // context 0.
  constexpr int32_t kHighest = kFixedTreeThresholds.back() + 1;
  // The table starts one below kLowest, so an error equal to a threshold still counts as not
  // exceeding it.
  static constexpr auto kContexts =
      CountThresholdsAbove<kLowest - 1, kHighest - 1>(kFixedTreeThresholds);

  ResidualCost<kFixedTreeThresholds.size() + 1> cost;
  for (const ModularChannel& channel : image.channels) {
    if (channel.empty()) continue;
    VORN_TRY_ASSIGN(WeightedPredictorState state,
                    WeightedPredictorState::Create(image.memory, params, channel.width));
    for (size_t y = 0; y < channel.height; ++y) {
      const int32_t* row = channel.Row(y);
      PredictRow<true>(
          channel, y, &state,
          [&](size_t x, const Neighbours&, const WeightedPrediction& weighted) VORN_INLINE_LAMBDA {
            cost.Add(kContexts[std::clamp(weighted.max_error, kLowest, kHighest) - kLowest],
                     ZigZagEncode(static_cast<int32_t>(row[x] - weighted.value)));
            return row[x];
          });
    }
  }
  cost.CloseHistograms();
  return cost.TotalBits();
}

}  // namespace vorn
