// The perceptual metric's measure of differences that line up. Summing a difference along short
// lines before squaring it makes an edge or a ripple count for more than noise of the same energy.

#pragma once

#include "vorn/base/plane.h"
#include "vorn/base/simd.h"
#include "vorn/base/status.h"

namespace vorn {

// Sixteen lines through each pixel, within 4 of it: of every sample, or of every other one.
enum class LineSet { kDense, kSparse };

struct LineFilterWeights {
  // Of the plain difference.
  double difference;
  // Of the part by which the candidate has lost or gained contrast.
  double contrast_change;
  // Samples much larger than this hide their own differences.
  double norm;
};

// Adds each pixel's line energy to `accumulator`. Fails unless all planes have one size.
Status AddLineFilterDifference(LineSet lines, const FloatPlane& reference,
                               const FloatPlane& candidate, const LineFilterWeights& weights,
                               FloatPlane* accumulator);

// The sign bit of the lanes below zero. XOR with it makes comparisons with a reference one-sided.
VORN_INLINE Float4 SignOfNegative(Float4 reference) { return ZeroUnless(reference < 0.0f, -0.0f); }

}  // namespace vorn
