/*
 * Holds a table of predictor settings and copies the chosen row into a parameter bundle.
 */
#include "vorn/modular/encode/weighted_parameter_sets.h"

#include <array>

namespace vorn {
namespace {

struct ParameterSet {
  std::array<uint32_t, 7> factors;
  std::array<uint32_t, 4> weights;
};

// The header codes a factor in 5 bits and a weight in 4, so entries must stay below 32 and 16.
constexpr ParameterSet kParameterSets[kNumWeightedParameterSets] = {
    {WeightedPredictorParams::kDefaultFactors, WeightedPredictorParams::kDefaultWeights},
    {{8, 8, 4, 0, 3, 23, 2}, {13, 12, 12, 11}},
    {{10, 9, 7, 0, 0, 16, 9}, {13, 12, 13, 12}},
    {{16, 8, 0, 16, 0, 23, 0}, {13, 13, 12, 12}},
    {{10, 10, 5, 5, 5, 12, 4}, {13, 12, 12, 12}},
};

}  // namespace

WeightedPredictorParams WeightedParameterSet(int32_t set) {
  if (set < 0 || set >= kNumWeightedParameterSets) set = kNumWeightedParameterSets - 1;
  WeightedPredictorParams params;
  // Row 0 must keep the default values, since this flag declares them to be so.
  params.all_default = set == 0;
  params.factors = kParameterSets[set].factors;
  params.weights = kParameterSets[set].weights;
  return params;
}

}  // namespace vorn
