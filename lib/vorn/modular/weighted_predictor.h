// The self-correcting predictor: an average of four sub-predictors, each weighted by how small its
// errors were at the neighbouring samples. Predictions carry three fractional bits.

#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "vorn/base/integer_math.h"
#include "vorn/base/managed_array.h"
#include "vorn/base/simd.h"
#include "vorn/modular/group_header.h"
#include "vorn/modular/predictor.h"

namespace vorn {

struct WeightedPrediction {
  int64_t value = 0;
  // The neighbours' error of the largest magnitude: property::kWeightedError.
  int32_t max_error = 0;
};

// The errors of one channel's latest row. Every row must pass through a WeightedRowPredictor, from
// the top down.
class WeightedPredictorState {
 public:
  static ValueOrStatus<WeightedPredictorState> Create(const VornMemoryManager* memory,
                                                      const WeightedPredictorParams& params,
                                                      size_t width);

 private:
  friend class WeightedRowPredictor;

  static constexpr size_t kNumSubPredictors = 4;
  // Covers nearly all error sums of 8-bit images. A power of two.
  static constexpr uint32_t kWeightTableSize = 1024;

  // Entry i is 2^24 / (i + 1).
  static constexpr std::array<uint32_t, 64> kReciprocals = [] {
    std::array<uint32_t, 64> table{};
    for (uint32_t i = 0; i < table.size(); ++i) table[i] = (1u << 24) / (i + 1);
    return table;
  }();

  // About 4 + base_weight x 2^24 / (error_sum + 1).
  static VORN_INLINE uint32_t ErrorWeight(uint32_t error_sum, uint32_t base_weight) {
    const uint32_t shift = FloorLog2((uint64_t{error_sum} + 1) | 32) - 5;
    return 4 + ((base_weight * kReciprocals[error_sum >> shift]) >> shift);
  }

  std::array<uint32_t, 7> factors_{};
  std::array<uint32_t, kNumSubPredictors> base_weights_{};
  size_t width_ = 0;
  // ErrorWeight by sub-predictor and error sum.
  ManagedArray<uint32_t> weight_table_;
  // Per column, the error magnitude of each sub-predictor, and the signed error of the average.
  ManagedArray<uint32_t> sub_errors_;
  ManagedArray<int32_t> errors_;
};

// Walks along one row: Predict, then Update, for each column in turn. As a local variable it keeps
// the neighbours' errors in registers, so that the new row can overwrite the old one as it goes.
class WeightedRowPredictor {
 public:
  VORN_INLINE explicit WeightedRowPredictor(WeightedPredictorState& state)
      : state_(state),
        weight_table_(state.weight_table_.data()),
        sub_errors_(state.sub_errors_.data()),
        errors_(state.errors_.data()),
        last_x_(state.width_ - 1),
        sub_errors_n_(Load(sub_errors_)),
        sub_errors_nw_(sub_errors_n_),
        error_n_(errors_[0]),
        error_nw_(error_n_) {}

  VORN_INLINE WeightedPrediction Predict(size_t x, const Neighbours& at) {
    if (VORN_LIKELY(x != last_x_)) {
      sub_errors_ne_ = Load(sub_errors_ + kNumSubPredictors * (x + 1));
      error_ne_ = errors_[x + 1];
    } else {
      sub_errors_ne_ = sub_errors_n_;
      error_ne_ = error_n_;
    }
    ComputeSubPredictions(at);
    prediction_ = LimitUnlessErrorsAgree(WeightedAverage(Weights()), at);
    return {DropFraction(prediction_), MaxError()};
  }

  VORN_INLINE void Update(size_t x, int32_t sample) {
    const int64_t scaled = sample * kScale;
    const auto error_of = [&](size_t i) VORN_INLINE_LAMBDA {
      return static_cast<uint32_t>(DropFraction(std::abs(sub_predictions_[i] - scaled)));
    };
    const Uint4 sub_errors = FromLanes(error_of(0), error_of(1), error_of(2), error_of(3));
    Store(sub_errors, sub_errors_ + kNumSubPredictors * x);
    // Adding it to the next column's north makes this error count for the next two samples.
    sub_errors_nw_ = sub_errors_n_;
    sub_errors_n_ = sub_errors_ne_ + sub_errors;

    errors_[x] = error_w_ = static_cast<int32_t>(prediction_ - scaled);
    error_nw_ = error_n_;
    error_n_ = error_ne_;
  }

 private:
  using State = WeightedPredictorState;
  static constexpr size_t kNumSubPredictors = State::kNumSubPredictors;
  using PerSubPredictor = std::array<uint32_t, kNumSubPredictors>;

  static constexpr int64_t kScale = 8;
  static constexpr int64_t DropFraction(int64_t scaled) { return (scaled + 3) >> 3; }

  VORN_INLINE void ComputeSubPredictions(const Neighbours& at) {
    const int64_t w = at.w * kScale, n = at.n * kScale, ne = at.ne * kScale;
    const int64_t nw = at.nw * kScale, nn = at.nn * kScale;
    const int64_t e_w = error_w_, e_n = error_n_, e_nw = error_nw_, e_ne = error_ne_;
    const std::array<uint32_t, 7>& f = state_.factors_;
    sub_predictions_[0] = w + ne - n;
    sub_predictions_[1] = n - (((e_w + e_n + e_ne) * f[0]) >> 5);
    sub_predictions_[2] = w - (((e_w + e_n + e_nw) * f[1]) >> 5);
    sub_predictions_[3] =
        n - ((e_nw * f[2] + e_n * f[3] + e_ne * f[4] + (nn - n) * f[5] + (nw - w) * f[6]) >> 5);
  }

  VORN_INLINE PerSubPredictor Weights() const {
    constexpr uint32_t kSize = State::kWeightTableSize;
    const PerSubPredictor sums = ToLanes(sub_errors_n_ + (sub_errors_nw_ + sub_errors_ne_));
    if (VORN_LIKELY((sums[0] | sums[1] | sums[2] | sums[3]) < kSize)) {
      return {weight_table_[sums[0]], (weight_table_ + kSize)[sums[1]],
              (weight_table_ + 2 * kSize)[sums[2]], (weight_table_ + 3 * kSize)[sums[3]]};
    }
    const PerSubPredictor& base = state_.base_weights_;
    return {State::ErrorWeight(sums[0], base[0]), State::ErrorWeight(sums[1], base[1]),
            State::ErrorWeight(sums[2], base[2]), State::ErrorWeight(sums[3], base[3])};
  }

  // The weights are scaled down until their sum has five bits, so that a table does the division.
  VORN_INLINE int64_t WeightedAverage(const PerSubPredictor& weights) const {
    const uint32_t shift = FloorLog2(weights[0] + weights[1] + weights[2] + weights[3]) - 4;
    const uint32_t w0 = weights[0] >> shift, w1 = weights[1] >> shift;
    const uint32_t w2 = weights[2] >> shift, w3 = weights[3] >> shift;
    const uint32_t total = w0 + w1 + w2 + w3;
    const int64_t sum = sub_predictions_[0] * w0 + sub_predictions_[1] * w1 +
                        sub_predictions_[2] * w2 + sub_predictions_[3] * w3 + (total / 2 - 1);
    return (sum * State::kReciprocals[total - 1]) >> 24;
  }

  // Whether the errors agree is as good as random, so this is arithmetic rather than a branch.
  VORN_INLINE int64_t LimitUnlessErrorsAgree(int64_t prediction, const Neighbours& at) const {
    const int64_t low = std::min(at.w, std::min(at.n, at.ne)) * kScale;
    const int64_t high = std::max(std::max(at.w, at.n), at.ne) * kScale;
    const int64_t limited = std::min(std::max(prediction, low), high);
    const int64_t agree = -int64_t{((error_n_ ^ error_w_) | (error_n_ ^ error_nw_)) > 0};
    return limited ^ ((limited ^ prediction) & agree);
  }

  // Of equal magnitudes, the first of W, N, NW and NE. Vector lanes choose without a branch.
  VORN_INLINE int32_t MaxError() const {
    const auto larger = [](Int4 a, Int4 b) VORN_INLINE_LAMBDA {
      const Uint4 magnitude = As<uint32_t>(Abs(a));
      return Select(As<int32_t>(Max(magnitude, As<uint32_t>(Abs(b))) == magnitude), a, b);
    };
    return FirstLane(larger(error_w_, larger(larger(error_n_, error_nw_), error_ne_)));
  }

  const State& state_;
  const uint32_t* weight_table_;
  uint32_t* sub_errors_;
  int32_t* errors_;
  size_t last_x_;

  Uint4 sub_errors_n_, sub_errors_nw_, sub_errors_ne_ = 0u;
  int32_t error_w_ = 0, error_n_, error_nw_, error_ne_ = 0;
  std::array<int64_t, kNumSubPredictors> sub_predictions_{};
  int64_t prediction_ = 0;
};

}  // namespace vorn
