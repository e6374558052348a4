// The self-correcting predictor: an average of four sub-predictors, each weighted by how small its
// errors were at the neighbouring samples. Predictions carry three fractional bits.

#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "vorn/base/integer_math.h"
#include "vorn/base/managed_array.h"
#include "vorn/base/plane.h"
#include "vorn/base/simd.h"
#include "vorn/modular/group_header.h"
#include "vorn/modular/predictor.h"

namespace vorn {

struct WeightedPrediction {
  int64_t value = 0;
  // The neighbours' error of the largest magnitude: property::kWeightedError.
  int32_t max_error = 0;
};

// The arithmetic, and the errors of one channel's latest row. Every row must pass through a
// WeightedRowPredictor, from the top down.
class WeightedPredictorState {
 public:
  static ValueOrStatus<WeightedPredictorState> Create(const VornMemoryManager* memory,
                                                      const WeightedPredictorParams& params,
                                                      size_t width);

 private:
  friend class WeightedRowPredictor;

  static constexpr size_t kNumSubPredictors = 4;
  template <typename T>
  using PerSubPredictor = std::array<T, kNumSubPredictors>;

  struct Errors {
    int32_t w, nw, n, ne;
  };

  // What the rows above give the 32-bit prediction of one column, worked out a row at a time.
  struct Column {
    // By sub-predictor: the prediction and its correction, each without its terms in W.
    std::array<int32_t, kNumSubPredictors> base;
    std::array<int32_t, kNumSubPredictors> correction;
    struct Limits {
      // Scaled: the lowest and the highest of N and NE.
      int32_t low, high;
      int32_t error_n;
      int32_t error_n_xor_nw;
    } limits;
  };

  // Covers nearly all error sums of 8-bit images. A power of two.
  static constexpr uint32_t kWeightTableSize = 1024;

  static constexpr int32_t kScale = 8;
  template <typename T>
  static VORN_INLINE T DropFraction(T scaled) {
    return (scaled + 3) >> 3;
  }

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

  template <typename Int>
  VORN_INLINE PerSubPredictor<Int> SubPredictions(const Neighbours& at,
                                                  const Errors& errors) const {
    const Int w = Int{at.w} * kScale, n = Int{at.n} * kScale, ne = Int{at.ne} * kScale;
    const Int nw = Int{at.nw} * kScale, nn = Int{at.nn} * kScale;
    const Int e_w = errors.w, e_n = errors.n, e_nw = errors.nw, e_ne = errors.ne;
    const auto& f = factors_;
    return {
        w + ne - n, n - (((e_w + e_n + e_ne) * f[0]) >> 5), w - (((e_w + e_n + e_nw) * f[1]) >> 5),
        n - ((e_nw * f[2] + e_n * f[3] + e_ne * f[4] + (nn - n) * f[5] + (nw - w) * f[6]) >> 5)};
  }

  VORN_INLINE PerSubPredictor<uint32_t> Weights(Uint4 error_sums) const {
    constexpr uint32_t kSize = kWeightTableSize;
    const auto sums = ToLanes(error_sums);
    if (VORN_LIKELY((sums[0] | sums[1] | sums[2] | sums[3]) < kSize)) {
      const uint32_t* table = weight_table_.data();
      return {table[sums[0]], (table + kSize)[sums[1]], (table + 2 * kSize)[sums[2]],
              (table + 3 * kSize)[sums[3]]};
    }
    const PerSubPredictor<uint32_t>& base = base_weights_;
    return {ErrorWeight(sums[0], base[0]), ErrorWeight(sums[1], base[1]),
            ErrorWeight(sums[2], base[2]), ErrorWeight(sums[3], base[3])};
  }

  // The weights are scaled down until their sum has five bits, so that a table does the division.
  template <typename Int>
  static VORN_INLINE Int WeightedAverage(const PerSubPredictor<Int>& sub,
                                         const PerSubPredictor<uint32_t>& weights) {
    const uint32_t shift = FloorLog2(weights[0] + weights[1] + weights[2] + weights[3]) - 4;
    const int32_t w0 = weights[0] >> shift, w1 = weights[1] >> shift;
    const int32_t w2 = weights[2] >> shift, w3 = weights[3] >> shift;
    const uint32_t total = w0 + w1 + w2 + w3;
    const Int sum =
        sub[0] * w0 + sub[1] * w1 + sub[2] * w2 + sub[3] * w3 + static_cast<int32_t>(total / 2 - 1);
    return static_cast<Int>((int64_t{sum} * static_cast<int32_t>(kReciprocals[total - 1])) >> 24);
  }

  // The same in 32-bit lanes, where the products and sums are exact.
  static VORN_INLINE int32_t WeightedAverage(Int4 sub, const PerSubPredictor<uint32_t>& weights) {
    const Uint4 all = FromLanes(weights[0], weights[1], weights[2], weights[3]);
    const Int4 scaled = As<int32_t>(all >> static_cast<int>(FloorLog2(SumLanes(all)) - 4));
    const int32_t total = SumLanes(scaled);
    const int32_t sum = SumLanes(sub * scaled) + (total / 2 - 1);
    return static_cast<int32_t>((int64_t{sum} * static_cast<int32_t>(kReciprocals[total - 1])) >>
                                24);
  }

  // Whether the errors agree is as good as random, so this is arithmetic rather than a branch.
  template <typename Int>
  static VORN_INLINE Int LimitUnlessErrorsAgree(Int prediction, Int low, Int high,
                                                int32_t errors_differ) {
    const Int limited = std::min(std::max(prediction, low), high);
    const Int agree = -Int{errors_differ > 0};
    return limited ^ ((limited ^ prediction) & agree);
  }

  template <typename Int>
  static VORN_INLINE Int LimitUnlessErrorsAgree(Int prediction, const Neighbours& at,
                                                const Errors& errors) {
    const Int low = Int{std::min(at.w, std::min(at.n, at.ne))} * kScale;
    const Int high = Int{std::max(std::max(at.w, at.n), at.ne)} * kScale;
    return LimitUnlessErrorsAgree(prediction, low, high,
                                  (errors.n ^ errors.w) | (errors.n ^ errors.nw));
  }

  // The 32-bit prediction from the column's share and the terms in W.
  VORN_INLINE int32_t PredictNarrow(const Column& column, int32_t w, int32_t error_w,
                                    Uint4 error_sums, Int4* sub_predictions) const {
    const int32_t w8 = WrappingMul(w, kScale);
    const Int4 corrections =
        Load(column.correction.data()) + Int4(error_w) * error_factors_ + Int4(w8) * w_factors_;
    const Int4 sub = Load(column.base.data()) + (Int4(w8) & w_lanes_) - (corrections >> 5);
    *sub_predictions = sub;
    const int32_t average = WeightedAverage(sub, Weights(error_sums));
    const Column::Limits& limits = column.limits;
    return LimitUnlessErrorsAgree(average, std::min(w8, limits.low), std::max(w8, limits.high),
                                  (limits.error_n ^ error_w) | limits.error_n_xor_nw);
  }

  template <typename Int>
  VORN_INLINE Int Combine(const PerSubPredictor<Int>& sub, Uint4 error_sums, const Neighbours& at,
                          const Errors& errors) const {
    return LimitUnlessErrorsAgree(WeightedAverage(sub, Weights(error_sums)), at, errors);
  }

  // The steps in 64-bit arithmetic are not inlined, to leave the registers to the usual ones.
  int64_t PredictWide(Uint4 error_sums, const Neighbours& at, int32_t error_w, size_t x);
  // Ends the narrow arithmetic, if that is where `narrow_sub_predictions` came from.
  Uint4 WideSubErrors(Int4 narrow_sub_predictions, int32_t sample);

  // From the errors of the row that has just ended and from the samples above row y.
  void PrepareRow(const Int32Plane& plane, size_t y);
  void PrepareColumns(const Int32Plane& plane, size_t y);

  std::array<int32_t, WeightedPredictorParams::kDefaultFactors.size()> factors_{};
  std::array<uint32_t, kNumSubPredictors> base_weights_{};
  size_t width_ = 0;
  // ErrorWeight by sub-predictor and error sum.
  ManagedArray<uint32_t> weight_table_;
  // Per column, the error magnitude of each sub-predictor.
  ManagedArray<uint32_t> sub_errors_;
  // The signed errors of the average, in the current row and in the one above. Both begin with a
  // margin of one column and end with one, followed by padding to whole vectors.
  ManagedArray<int32_t> errors_;
  ManagedArray<int32_t> errors_above_;
  // Per column, the largest in magnitude of the three errors above it.
  ManagedArray<int32_t> max_errors_above_;
  // For the 32-bit arithmetic. The columns of the current row, the row above with a margin of one
  // column on either side, and which sub-predictors take W or its multiples.
  ManagedArray<Column> columns_;
  ManagedArray<int32_t> padded_above_;
  Int4 w_lanes_ = 0;
  Int4 w_factors_ = 0;
  Int4 error_factors_ = 0;

  // As long as all samples and errors have been small, 32-bit arithmetic is exact. After that, the
  // current sample's sub-predictions are kept here.
  bool is_narrow_ = true;
  std::array<int64_t, kNumSubPredictors> wide_sub_predictions_{};
};

// Walks along one row: Predict, then Update, for each column in turn. As a local variable it keeps
// the neighbours' sub-errors in registers, so that the new row can overwrite the old one as it
// goes.
class WeightedRowPredictor {
 public:
  // `plane` holds the rows above y, of the channel's width.
  VORN_INLINE WeightedRowPredictor(WeightedPredictorState& state, const Int32Plane& plane, size_t y)
      : state_(state) {
    state.PrepareRow(plane, y);
    sub_errors_n_ = sub_errors_nw_ = Load(state.sub_errors_.data());
  }

  VORN_INLINE WeightedPrediction Predict(size_t x, const Neighbours& at) {
    return Predict(x, at.w, [&at]() VORN_INLINE_LAMBDA { return at; });
  }

  // Needs the neighbours other than W only once samples have grown large: `neighbours()` gives
  // them.
  template <typename NeighboursOf>
  VORN_INLINE WeightedPrediction Predict(size_t x, int32_t w, const NeighboursOf& neighbours) {
    const int32_t max_error = MaxError(x);
    return {Prediction(x, w, neighbours), max_error};
  }

  // The two parts of Predict, for a caller that needs the first well before the second.
  VORN_INLINE int32_t MaxError(size_t x) const {
    return LargerError(error_w_, state_.max_errors_above_[x]);
  }

  template <typename NeighboursOf>
  VORN_INLINE int64_t Prediction(size_t x, int32_t w, const NeighboursOf& neighbours) {
    sub_errors_ne_ = VORN_LIKELY(x + 1 != state_.width_)
                         ? Load(&state_.sub_errors_[kNumSubPredictors * (x + 1)])
                         : sub_errors_n_;
    const Uint4 error_sums = sub_errors_n_ + (sub_errors_nw_ + sub_errors_ne_);
    if (VORN_UNLIKELY(!state_.is_narrow_)) {
      const int64_t prediction = state_.PredictWide(error_sums, neighbours(), error_w_, x);
      prediction_ = static_cast<int32_t>(prediction);
      sub_predictions_ = 0;
      return State::DropFraction(prediction);
    }
    prediction_ =
        state_.PredictNarrow(state_.columns_[x], w, error_w_, error_sums, &sub_predictions_);
    return State::DropFraction(prediction_);
  }

  VORN_INLINE void Update(size_t x, int32_t sample) {
    state_.errors_[x + 1] = error_w_ = WrappingSub(prediction_, WrappingMul(sample, kScale));
    const bool stays_narrow = state_.is_narrow_ && IsWithin(sample, kNarrowLimit / kScale) &&
                              IsWithin(error_w_, kNarrowLimit);
    const Uint4 sub_errors =
        VORN_LIKELY(stays_narrow)
            ? As<uint32_t>(State::DropFraction(Abs(sub_predictions_ - sample * kScale)))
            : state_.WideSubErrors(sub_predictions_, sample);
    Store(sub_errors, &state_.sub_errors_[kNumSubPredictors * x]);
    // Adding it to the next column's north makes this error count for the next two samples.
    sub_errors_nw_ = sub_errors_n_;
    sub_errors_n_ = sub_errors_ne_ + sub_errors;
  }

 private:
  using State = WeightedPredictorState;
  static constexpr size_t kNumSubPredictors = State::kNumSubPredictors;
  static constexpr int32_t kScale = State::kScale;
  // With scaled samples and errors within this, the largest factors and weights lead to no sum
  // above 242 times as much, which fits 32 bits.
  static constexpr int32_t kNarrowLimit = 1 << 23;

  static constexpr bool IsWithin(int32_t value, uint32_t limit) {
    return static_cast<uint32_t>(value) + limit < 2 * limit;
  }

  // Which is larger is as good as random, so this is arithmetic rather than a branch.
  static VORN_INLINE int32_t LargerError(int32_t preferred, int32_t other) {
    const auto magnitude = [](int32_t error) { return static_cast<uint32_t>(WrappingAbs(error)); };
    return preferred ^ ((preferred ^ other) & -int32_t{magnitude(other) > magnitude(preferred)});
  }

  State& state_;
  Uint4 sub_errors_n_, sub_errors_nw_, sub_errors_ne_ = 0u;
  int32_t error_w_ = 0;
  // Of the current sample: the narrow sub-predictions, and the low bits of their combination.
  Int4 sub_predictions_ = 0;
  int32_t prediction_ = 0;
};

}  // namespace vorn
