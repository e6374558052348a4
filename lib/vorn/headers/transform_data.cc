/*
 * Lists, in stream order, the constants that an image may replace, each with its default. A flag
 * can end either bundle at once, and a mask then chooses among the three sets of upsampling
 * weights.
 */
#include "vorn/headers/transform_data.h"

#include "vorn/headers/upsampling_weights.h"

namespace vorn {

Status OpsinInverseMatrix::AcceptVisitor(FieldVisitor& visitor) {
  if (visitor.VisitAllDefaultFlag(*this, &all_default)) return Status::Ok();
  for (size_t row = 0; row < 3; ++row) {
    VORN_TRY(visitor.VisitF16Array(kDefaultInverseOpsinMatrix[row], &inverse_matrix[row]));
  }
  for (float& bias : opsin_biases) VORN_TRY(visitor.VisitF16(kDefaultOpsinBias, &bias));
  return visitor.VisitF16Array(kDefaultQuantBiases, &quant_biases);
}

Status TransformDataHeader::AcceptVisitor(FieldVisitor& visitor) {
  if (visitor.VisitAllDefaultFlag(*this, &all_default)) return Status::Ok();
  // A wrong xyb_encoded would shift all the fields that follow, as the nested bundle takes up bits
  // only here.
  if (visitor.When(xyb_encoded)) VORN_TRY(visitor.VisitNested(opsin_inverse_matrix));
  VORN_TRY(visitor.VisitBits(3, 0, &custom_weights_mask));
  // The bits are independent: a mask of 5 brings the first and third sets without the second.
  if (visitor.When((custom_weights_mask & kCustomWeights2) != 0)) {
    VORN_TRY(visitor.VisitF16Array(kDefaultUpsampling2Weights, &upsampling2_weights));
  }
  if (visitor.When((custom_weights_mask & kCustomWeights4) != 0)) {
    VORN_TRY(visitor.VisitF16Array(kDefaultUpsampling4Weights, &upsampling4_weights));
  }
  if (visitor.When((custom_weights_mask & kCustomWeights8) != 0)) {
    VORN_TRY(visitor.VisitF16Array(kDefaultUpsampling8Weights, &upsampling8_weights));
  }
  return Status::Ok();
}

}  // namespace vorn
