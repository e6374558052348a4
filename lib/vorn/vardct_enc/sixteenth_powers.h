// The core of a 16-norm: a mean that lies close to the maximum, yet answers to every sample.

#pragma once

#include <cstddef>

#include "vorn/base/plane.h"
#include "vorn/base/rect.h"
#include "vorn/base/span.h"

namespace vorn {

inline float SumOfSixteenthPowers(const FloatPlane& plane, const Rect& rect) {
  float sum = 0.0f;
  for (size_t y = 0; y < rect.ysize; ++y) {
    for (float power : Span<const float>(rect.Row(plane, y), rect.xsize)) {
      for (int i = 0; i < 4; ++i) power *= power;
      sum += power;
    }
  }
  return sum;
}

}  // namespace vorn
