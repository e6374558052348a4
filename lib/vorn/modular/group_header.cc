/*
 * Lists the header's fields in stream order for a visitor, with their widths and defaults.
 */
#include "vorn/modular/group_header.h"

namespace vorn {

Status WeightedPredictorParams::AcceptVisitor(FieldVisitor& visitor) {
  // The individual fields are skipped if the visitor reports that the defaults hold.
  if (visitor.VisitAllDefaultFlag(*this, &all_default)) return Status::Ok();
  for (size_t i = 0; i < factors.size(); ++i) {
    VORN_TRY(visitor.VisitBits(5, kDefaultFactors[i], &factors[i]));
  }
  for (size_t i = 0; i < weights.size(); ++i) {
    VORN_TRY(visitor.VisitBits(4, kDefaultWeights[i], &weights[i]));
  }
  return Status::Ok();
}

Status ModularGroupHeader::AcceptVisitor(FieldVisitor& visitor) {
  VORN_TRY(visitor.VisitBool(false, &use_global_tree));
  VORN_TRY(visitor.VisitNested(weighted_params));
  // Starts from the present count, which the visitor may replace; the vector is then resized to
  // match before its elements are visited. The last two choices cover 2 to 17 and 18 to 273.
  uint32_t num_transforms = static_cast<uint32_t>(transforms.size());
  VORN_TRY(
      visitor.VisitU32({Val(0), Val(1), BitsOffset(4, 2), BitsOffset(8, 18)}, 0, &num_transforms));
  transforms.resize(num_transforms);
  for (ModularTransform& transform : transforms) VORN_TRY(visitor.VisitNested(transform));
  return Status::Ok();
}

}  // namespace vorn
