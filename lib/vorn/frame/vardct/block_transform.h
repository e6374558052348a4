// Transforms between the pixels of one channel of a varblock and its coefficients (laid out as
// transform_kind.h describes), and between the lowest frequencies and the LF image.
//
// Strides count floats. No pointer needs any alignment, but buffers must not overlap. `scratch`
// has room for CoefficientCount(kind) floats.

#pragma once

#include <cstddef>

#include "vorn/frame/vardct/transform_kind.h"

namespace vorn {

// Coefficient 0 becomes the mean of the samples.
void ForwardBlockTransform(TransformKind kind, const float* samples, size_t sample_stride,
                           float* coefficients, float* scratch);

void InverseTransformBlock(TransformKind kind, const float* coefficients, float* samples,
                           size_t sample_stride, float* scratch);

// Writes one LF value per covered block: the block's mean if only the lowest frequencies were set.
void ExtractLfValues(TransformKind kind, const float* coefficients, float* lf, size_t lf_stride);

// The inverse of ExtractLfValues. Leaves all other coefficients alone.
void ComputeLowestFrequenciesFromLf(TransformKind kind, const float* lf, size_t lf_stride,
                                    float* coefficients);

}  // namespace vorn
