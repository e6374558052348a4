#include "vorn/modular/weighted_predictor.h"

#include <cstdlib>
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
    VORN_TRY_ASSIGN(*row,
                    ManagedArray<int32_t>::CreateFilled(memory, uint64_t{width} + 1 + kLanes));
  }
  VORN_TRY_ASSIGN(state.weight_table_,
                  ManagedArray<uint32_t>::Create(memory, kNumSubPredictors * kWeightTableSize));
  uint32_t* entry = state.weight_table_.data();
  for (const uint32_t base_weight : params.weights) {
    for (uint32_t sum = 0; sum < kWeightTableSize; ++sum) *entry++ = ErrorWeight(sum, base_weight);
  }
  return state;
}

int64_t WeightedPredictorState::PredictWide(Uint4 error_sums, Neighbours at, Errors errors) {
  wide_sub_predictions_ = SubPredictions<int64_t>(at, errors);
  return Combine(wide_sub_predictions_, error_sums, at, errors);
}

Uint4 WeightedPredictorState::WideSubErrors(Int4 narrow_sub_predictions, int32_t sample) {
  if (std::exchange(is_narrow_, false)) {
    const auto lanes = ToLanes(narrow_sub_predictions);
    std::copy(lanes.begin(), lanes.end(), wide_sub_predictions_.begin());
  }
  const auto error_of = [&](size_t i) {
    return static_cast<uint32_t>(
        DropFraction(std::abs(wide_sub_predictions_[i] - int64_t{sample} * kScale)));
  };
  return FromLanes(error_of(0), error_of(1), error_of(2), error_of(3));
}

void WeightedPredictorState::PrepareRow() {
  std::swap(errors_, errors_above_);
  int32_t* above = errors_above_.data() + 1;
  above[-1] = above[0];
  above[width_] = above[width_ - 1];

  // Of equal magnitudes, the first of N, NW and NE counts.
  const auto larger = [](Int4 preferred, Int4 other) {
    const Uint4 magnitude = As<uint32_t>(Abs(preferred));
    return Select(As<int32_t>(Max(magnitude, As<uint32_t>(Abs(other))) == magnitude), preferred,
                  other);
  };
  int32_t* largest = max_errors_above_.data();
  for (size_t x = 0, width = width_; x < width; x += kLanes) {
    Store(larger(larger(Load(above + x), Load(above + x - 1)), Load(above + x + 1)), largest + x);
  }
}

}  // namespace vorn
