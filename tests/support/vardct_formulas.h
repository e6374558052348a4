// VarDCT's transforms, quantisation weights and LF smoothing as their defining formulas, in double
// precision.

#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "support/double_plane.h"
#include "vorn/frame/vardct/quant_table_encoding.h"
#include "vorn/frame/vardct/transform_kind.h"

namespace vorn::test {

std::vector<TransformKind> AllTransformKinds();

// The pixels of a varblock. Only the AFV basis is taken from the library.
DoublePlane ReferenceInverseTransform(TransformKind kind, const std::vector<double>& coefficients);

// Sets the lowest frequencies so that, without any others, each 8x8 block would have its LF value
// as its mean.
void SetReferenceLowestFrequencies(TransformKind kind, const DoublePlane& lf,
                                   std::vector<double>* coefficients);

// In the coefficient layout of the table's kinds. `encoding` is not kLibrary.
std::vector<double> ReferenceQuantWeights(const QuantTableEncoding& encoding, size_t table,
                                          size_t channel);

// How much AFV basis function `j` varies between neighbouring samples outside the corner.
double AfvFrequency(size_t j);

DoublePlanes ReferenceLfSmoothing(const DoublePlanes& lf, const std::array<double, 3>& steps);

}  // namespace vorn::test
