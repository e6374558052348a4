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

// What would have to be added to `candidate` to bring it between `low` and `high` times
// `reference`.
VORN_INLINE Float4 DistanceToRange(Float4 reference, Float4 candidate, float low, float high) {
  const Float4 sign = ZeroUnless(reference < 0.0f, -0.0f);
  const Float4 magnitude = Abs(reference);
  const Float4 aligned = candidate ^ sign;
  return (AtLeast(low * magnitude - aligned, 0.0f) - AtLeast(aligned - high * magnitude, 0.0f)) ^
         sign;
}

}  // namespace vorn
