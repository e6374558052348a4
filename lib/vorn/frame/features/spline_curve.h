// The path of a spline: a centripetal Catmull-Rom curve, sampled at steps of one pixel.

#pragma once

#include <cstdint>

#include "vorn/base/managed_vector.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"
#include "vorn/frame/features/quantized_spline.h"

namespace vorn {

struct CurveSample {
  SplinePoint point;
  uint32_t index;  // Among all the samples of the curve.
  float length;    // Of the curve that it stands for: 1, except for the last.
};

struct CurveWindow {
  SplinePoint min;
  SplinePoint max;
};

// Appends the samples that lie inside `window`, and returns the length of the whole curve. A few
// bytes can describe a curve with a hundred million samples, nearly all far from the image. No two
// consecutive `control_points` are equal.
ValueOrStatus<float> SampleSplineCurve(Span<const SplinePoint> control_points,
                                       const CurveWindow& window,
                                       ManagedVector<CurveSample>* samples);

}  // namespace vorn
