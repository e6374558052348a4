// The cost model by which block transforms are chosen: an estimate of the bits that a varblock's
// quantised coefficients take, plus a measure of the visible error that they leave.

#pragma once

#include <cstddef>

#include "vorn/frame/vardct/dequant_tables.h"
#include "vorn/frame/vardct/transform_kind.h"
#include "vorn/vardct_enc/adaptive_quant.h"
#include "vorn/vardct_enc/varblock_coefficients.h"

namespace vorn {

class TransformCostModel {
 public:
  // All must outlive the model. The pixel mask covers the region's rows; errors right of its last
  // whole group of four columns are not counted.
  TransformCostModel(float distance, const XybRegion& region, const AdaptiveQuantField& quant_field,
                     const PixelMaskField& pixel_mask, const DequantTables& tables);

  // Of the varblock that starts at block (bx, by). `rate_multiplier` weighs the bits.
  float EstimateTransformCost(TransformKind kind, float rate_multiplier, size_t bx, size_t by,
                              const ChromaFactors& chroma, VarblockCoefficients* scratch) const;

 private:
  float QuantNorm(TransformKind kind, size_t bx, size_t by) const;
  float MaskedErrorSum(TransformKind kind, size_t bx, size_t by, const float* errors) const;

  XybRegion region_;
  const AdaptiveQuantField& quant_field_;
  const PixelMaskField& pixel_mask_;
  const DequantTables& tables_;
  float loss_weight_;
  float cost_offset_;
  float zero_count_multiplier_;
};

}  // namespace vorn
