// The header that opens every Modular stream.

#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "vorn/base/status.h"
#include "vorn/headers/fields.h"
#include "vorn/modular/modular_transform.h"

namespace vorn {

struct WeightedPredictorParams : FieldBundle {
  static constexpr std::array<uint32_t, 7> kDefaultFactors = {16, 10, 7, 7, 7, 0, 0};
  static constexpr std::array<uint32_t, 4> kDefaultWeights = {13, 12, 12, 12};

  Status AcceptVisitor(FieldVisitor& visitor) override;

  bool all_default = true;
  // In 32nds, how strongly recent errors correct the sub-predictors: one factor for the second, one
  // for the third and five for the fourth.
  std::array<uint32_t, 7> factors = kDefaultFactors;
  // Of each sub-predictor, before its recent errors are taken into account.
  std::array<uint32_t, 4> weights = kDefaultWeights;
};

struct ModularGroupHeader : FieldBundle {
  // The most that the header can count.
  static constexpr size_t kMaxTransforms = 273;

  Status AcceptVisitor(FieldVisitor& visitor) override;

  bool use_global_tree = false;
  WeightedPredictorParams weighted_params;
  // In the order in which the encoder applied them.
  std::vector<ModularTransform> transforms;
};

}  // namespace vorn
