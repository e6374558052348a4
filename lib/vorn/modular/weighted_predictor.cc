/*
 * Does the weighted predictor's work outside the per-sample fast path: setup, the preparation of
 * each row, and 64-bit arithmetic for large samples. For each row, WeightedRowPredictor calls
 * PrepareRow, which makes the latest errors those of the row above and, while is_narrow_ holds,
 * has PrepareColumns work out what the 32-bit prediction needs. Once a sample or error is too
 * large, WideSubErrors clears is_narrow_ for good, and PredictWide serves the samples that follow.
 */
#include "vorn/modular/weighted_predictor.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace vorn {

ValueOrStatus<WeightedPredictorState> WeightedPredictorState::Create(
    const VornMemoryManager* memory, const WeightedPredictorParams& params, size_t width) {
  VORN_ASSERT(width > 0);
  WeightedPredictorState state;
  std::copy(params.factors.begin(), params.factors.end(), state.factors_.begin());
  state.base_weights_ = params.weights;
  state.width_ = width;
  VORN_TRY_ASSIGN(state.sub_errors_, ManagedArray<uint32_t>::CreateFilled(
                                         memory, uint64_t{width} * kNumSubPredictors));
  for (ManagedArray<int32_t>* row :
       {&state.errors_, &state.errors_above_, &state.max_errors_above_}) {
    // Leaves room for whole vectors read one column to the right. With four lanes and a width of
    // 5, the last such load covers entries 6 to 9 of 10.
    VORN_TRY_ASSIGN(*row,
                    ManagedArray<int32_t>::CreateFilled(memory, uint64_t{width} + 1 + kLanes));
  }
  VORN_TRY_ASSIGN(state.columns_, ManagedArray<Column>::Create(memory, RoundUpTo(width, kLanes)));
  // The lanes beyond the row's end are worked on too, and dropped.
  VORN_TRY_ASSIGN(state.padded_above_,
                  ManagedArray<int32_t>::CreateFilled(memory, RoundUpTo(width, kLanes) + 2));
  const auto& f = state.factors_;
  // The error at W enters only the second and third sub-predictors.
  state.error_factors_ = FromLanes(0, f[0], f[1], 0);
  VORN_TRY_ASSIGN(state.weight_table_,
                  ManagedArray<uint32_t>::Create(memory, kNumSubPredictors * kWeightTableSize));
  uint32_t* entry = state.weight_table_.data();
  for (const uint32_t base_weight : params.weights) {
    for (uint32_t sum = 0; sum < kWeightTableSize; ++sum) *entry++ = ErrorWeight(sum, base_weight);
  }
  return state;
}

int64_t WeightedPredictorState::PredictWide(Uint4 error_sums, const Neighbours& at, int32_t error_w,
                                            size_t x) {
  // The margin puts column x at entry x + 1, so these three are NW, N and NE.
  const int32_t* above = &errors_above_[x];
  const Errors errors = {error_w, above[0], above[1], above[2]};
  wide_sub_predictions_ = SubPredictions<int64_t>(at, errors);
  return Combine(wide_sub_predictions_, error_sums, at, errors);
}

Uint4 WeightedPredictorState::WideSubErrors(Int4 narrow_sub_predictions, int32_t sample) {
  // The sample that ends the narrow arithmetic was still predicted in 32 bits, so its
  // sub-predictions are carried over. For later samples, PredictWide has already stored them.
  if (std::exchange(is_narrow_, false)) {
    const auto lanes = ToLanes(narrow_sub_predictions);
    std::copy(lanes.begin(), lanes.end(), wide_sub_predictions_.begin());
  }
  const auto error_of = [&](size_t i) {
    // For a sample of 10, a sub-prediction of 84 is off by 4 eighths and counts as 0, while 85
    // counts as 1.
    return static_cast<uint32_t>(
        DropFraction(std::abs(wide_sub_predictions_[i] - int64_t{sample} * kScale)));
  };
  return FromLanes(error_of(0), error_of(1), error_of(2), error_of(3));
}

void WeightedPredictorState::PrepareRow(const Int32Plane& plane, size_t y) {
  // Update filled errors_ during the row that has ended; the older buffer is now free to be
  // overwritten.
  std::swap(errors_, errors_above_);
  int32_t* above = errors_above_.data() + 1;
  // The vector loop reads these margins, so they must be set first. At the edges, NW and NE thus
  // repeat the error at N.
  above[-1] = above[0];
  above[width_] = above[width_ - 1];

  // Of equal magnitudes, the first of N, NW and NE counts.
  const auto larger = [](Int4 preferred, Int4 other) {
    const Uint4 magnitude = As<uint32_t>(Abs(preferred));
    // The maximum equals the preferred magnitude on a tie too, so an error of -6 at N wins over 6
    // at NW.
    return Select(As<int32_t>(Max(magnitude, As<uint32_t>(Abs(other))) == magnitude), preferred,
                  other);
  };
  int32_t* largest = max_errors_above_.data();
  for (size_t x = 0, width = width_; x < width; x += kLanes) {
    Store(larger(larger(Load(above + x), Load(above + x - 1)), Load(above + x + 1)), largest + x);
  }
  if (is_narrow_) PrepareColumns(plane, y);
}

namespace {

// Lane i of the four vectors goes to `member` of columns[i].
template <typename Column, typename Member>
VORN_INLINE void StoreTransposed(Int4 a, Int4 b, Int4 c, Int4 d, Member Column::*member,
                                 Column* columns) {
  static_assert(sizeof(Member) == sizeof(Int4));
  Transpose4x4(a, b, c, d);
  std::memcpy(&(columns[0].*member), &a, sizeof(a));
  std::memcpy(&(columns[1].*member), &b, sizeof(b));
  std::memcpy(&(columns[2].*member), &c, sizeof(c));
  std::memcpy(&(columns[3].*member), &d, sizeof(d));
}

}  // namespace

// The sums and products stay within 32 bits as long as the samples and errors are narrow.
void WeightedPredictorState::PrepareColumns(const Int32Plane& plane, size_t y) {
  const size_t width = width_;
  if (y == 0) {
    // Every neighbour is W, and no error is known yet.
    const Column column = {{}, {}, {INT32_MAX, INT32_MIN, 0, 0}};
    // All sub-predictions start from W, and both limits become W in PredictNarrow. The error at W
    // still corrects two of them.
    std::fill_n(columns_.data(), width, column);
    w_lanes_ = -1;
    w_factors_ = 0;
    return;
  }
  const auto& f = factors_;
  // W is a term of the first and third sub-predictions. The fourth has it only in its correction,
  // as (NW - W) times f[6].
  w_lanes_ = FromLanes(-1, 0, -1, 0);
  w_factors_ = FromLanes(0, 0, 0, -f[6]);

  // The edges repeat the outermost samples, as NW and NE do there.
  int32_t* above = padded_above_.data() + 1;
  const int32_t* row_above = plane.Row(y - 1);
  std::copy_n(row_above, width, above);
  above[-1] = above[0];
  above[width] = above[width - 1];
  // Row 1 has no row two above, so NN equals N and its term vanishes.
  const int32_t* two_above = y > 1 ? plane.Row(y - 2) : row_above;
  const int32_t* errors = errors_above_.data() + 1;

  const Int4 f0 = f[0], f1 = f[1], f2 = f[2], f3 = f[3], f4 = f[4], f5 = f[5], f6 = f[6];
  for (size_t x = 0; x < width; x += kLanes) {
    const Int4 n = Load(above + x), nw = Load(above + x - 1), ne = Load(above + x + 1);
    const Int4 nn = Load(two_above + x);
    const Int4 error_n = Load(errors + x), error_nw = Load(errors + x - 1);
    const Int4 error_ne = Load(errors + x + 1);
    const Int4 n8 = n << 3;
    // With N = 10, NE = 13 and W = 9, lane 0 stores 24; PredictNarrow adds 72, which makes 96, or
    // 12 unscaled.
    StoreTransposed((ne - n) << 3, n8, 0, n8, &Column::base, &columns_[x]);
    StoreTransposed(
        0, (error_n + error_ne) * f0, (error_n + error_nw) * f1,
        error_nw * f2 + error_n * f3 + error_ne * f4 + ((nn - n) << 3) * f5 + (nw << 3) * f6,
        &Column::correction, &columns_[x]);
    // PredictNarrow still has to add W to the limits and its error to the comparison. The XOR is
    // negative exactly when the signs at N and NW differ.
    StoreTransposed(Min(n, ne) << 3, Max(n, ne) << 3, error_n, error_n ^ error_nw, &Column::limits,
                    &columns_[x]);
  }
}

}  // namespace vorn
