// Rational approximations of the logarithm, exponential and power.
//
// Decoded pixels depend on these exact values, so they are never swapped for the maths library's.
// The one-lane forms are lane 0 of the four-lane forms, which keeps the two identical.

#pragma once

#include <cstdint>

#include "vorn/base/simd.h"

namespace vorn {

// Meaningful for positive normal numbers; off by at most 4e-6 plus the result's rounding.
VORN_INLINE Float4 FastLog2x4(Float4 x) {
  // x = 2^exponent * (1 + m) with 1 + m in [2/3, 4/3), whatever the bits of x. The denominator has
  // no zero there.
  constexpr int32_t kTwoThirdsBits = 0x3F2AAAAB;
  const Int4 bits = As<int32_t>(x);
  const Int4 exponent = (bits - kTwoThirdsBits) >> 23;
  const Float4 m = As<float>(bits - (exponent << 23)) - 1.0f;
  const Float4 numerator = -1.8503833e-6f + m * (1.4287161f + m * 0.74245876f);
  const Float4 denominator = 0.99032813f + m * (1.0096718f + m * 0.17409343f);
  return DivideByNonZero(numerator, denominator) + ToFloat(exponent);
}

// Meaningful from -127 to 121; off by about 3e-7 of the result.
VORN_INLINE Float4 FastExp2x4(Float4 x) {
  // The denominator has no zero for f in [0, 1].
  const Float4 whole = Floor4(x);
  const Float4 f = x - whole;
  const Float4 power = As<float>((TruncateToInt(whole) + 127) << 23);
  const Float4 numerator = 98.55066f + f * (48.868778f + f * (10.174907f + f));
  const Float4 denominator = 98.550667f + f * (-19.4415f + f * (-0.022232886f + f * 0.21024296f));
  return DivideByNonZero(numerator * power, denominator);
}

VORN_INLINE Float4 FastPow4(Float4 base, Float4 exponent) {
  return FastExp2x4(FastLog2x4(base) * exponent);
}

inline float FloorFloat(float x) { return FirstLane(Floor4(x)); }
inline float FastLog2(float x) { return FirstLane(FastLog2x4(x)); }
inline float FastExp2(float x) { return FirstLane(FastExp2x4(x)); }
inline float FastPow(float base, float exponent) { return FirstLane(FastPow4(base, exponent)); }

}  // namespace vorn
