#include "vorn/modular/weighted_predictor.h"

namespace vorn {

ValueOrStatus<WeightedPredictorState> WeightedPredictorState::Create(
    const VornMemoryManager* memory, const WeightedPredictorParams& params, size_t width) {
  VORN_ASSERT(width > 0);
  WeightedPredictorState state;
  state.factors_ = params.factors;
  state.base_weights_ = params.weights;
  state.width_ = width;
  VORN_TRY_ASSIGN(state.sub_errors_, ManagedArray<uint32_t>::CreateFilled(
                                         memory, uint64_t{width} * kNumSubPredictors));
  VORN_TRY_ASSIGN(state.errors_, ManagedArray<int32_t>::CreateFilled(memory, width));
  VORN_TRY_ASSIGN(state.weight_table_,
                  ManagedArray<uint32_t>::Create(memory, kNumSubPredictors * kWeightTableSize));
  uint32_t* entry = state.weight_table_.data();
  for (const uint32_t base_weight : params.weights) {
    for (uint32_t sum = 0; sum < kWeightTableSize; ++sum) *entry++ = ErrorWeight(sum, base_weight);
  }
  return state;
}

}  // namespace vorn
