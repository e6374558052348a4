// The transfer functions between sample values and linear light, shared by ICC creation, the
// default CMS and the render stages: exact scalar forms, and four-lane approximations for pixels.
//
// The sRGB, PQ and HLG curves are mirrored about zero; the others are not.

#pragma once

#include <array>

#include "vorn/base/fast_math.h"
#include "vorn/base/simd.h"

namespace vorn {

inline constexpr float kPqPeakNits = 10000.0f;

// SMPTE ST 2084, with linear 1 at kPqPeakNits. Computed in double, like the next two.
float PqEotf(double signal);
float PqInverseEotf(double linear);

// ITU-R BT.2100, between the signal and scene light in [0, 1].
float HlgInverseOetf(double signal);
float CmsHlgOetf(double linear);

// A quotient of two polynomials of degree 4, with the highest coefficients first.
struct RationalCurve {
  Float4 operator()(Float4 t) const { return Horner(numerator, t) / Horner(denominator, t); }

  // For where the denominator is known not to be zero. For Float4 and Float8.
  template <typename Vector>
  VORN_INLINE Vector AwayFromPoles(Vector t) const {
    return DivideByNonZero(Horner(numerator, t), Horner(denominator, t));
  }

  template <typename Vector>
  static VORN_INLINE Vector Horner(const std::array<float, 5>& c, Vector t) {
    const Vector quadratic = (c[0] * t + c[1]) * t + c[2];
    return (quadratic * t + c[3]) * t + c[4];
  }

  std::array<float, 5> numerator;
  std::array<float, 5> denominator;
};

inline Float4 SrgbToLinear(Float4 signal) {
  constexpr RationalCurve kCurve = {
      {0.821015298f, 0.796156526f, 0.162482038f, 0.0104363756f, 0.000220024827f},
      {0.00652120914f, -0.0551249832f, 0.498752832f, 1.07697654f, 0.263184696f}};
  const Float4 x = Abs(signal);
  const Float4 toe = x * 0.0773993805f;
  return CopySign(Select(x > 0.04045f, kCurve(x), toe), signal);
}

// For Float4 and Float8.
template <typename Vector>
VORN_INLINE Vector LinearToSrgb(Vector linear) {
  constexpr RationalCurve kCurve = {
      {0.73526299f, 1.47420526f, 0.390384287f, 0.00528725469f, -0.000513515261f},
      {0.0242486782f, 0.925848186f, 1.34081697f, 0.303667545f, 0.0100451959f}};
  constexpr float kToeEnd = 0.0031308f;
  const Vector x = Abs(linear);
  const Vector power = kCurve.AwayFromPoles(Sqrt(x));
  // Nearly all of a photo goes this way. Abs gives a NaN the same sign as below.
  if (AllTrue(linear > kToeEnd)) return Abs(power);
  return CopySign(Select(x > kToeEnd, power, x * 12.92f), linear);
}

// LinearToSrgb of each sample, in place; the row is padded to whole vectors.
void LinearToSrgbRow(size_t xsize, float* row);

// `scale` is the linear value of kPqPeakNits: 10000 / intensity target.
inline Float4 PqToLinear(Float4 signal, float scale) {
  constexpr RationalCurve kCurve = {
      {0.550034881f, 2.64553165f, 0.738602281f, -0.00623553107f, 0.000262975664f},
      {2.67718768f, -33.9078865f, 174.36467f, -428.736816f, 421.350098f}};
  const Float4 x = Abs(signal);
  return CopySign(kCurve(x * x + x) * scale, signal);
}

// `scale` takes linear values to fractions of kPqPeakNits: intensity target * 1e-4.
inline Float4 LinearToPq(Float4 linear, float scale) {
  constexpr RationalCurve kDark = {
      {-286482.406f, 68898.6172f, 135.282104f, 0.388123393f, 9.86340638e-06f},
      {-207254.594f, -43898.8398f, 16084.7695f, 1477.71899f, 33.7186813f}};
  constexpr RationalCurve kBright = {
      {48.3843384f, 149.251602f, 55.2277603f, -1.09577799f, 0.0135139199f},
      {25.9041805f, 112.060699f, 92.6371002f, 20.1670799f, 1.01241601f}};
  const Float4 x = Abs(linear);
  const Float4 t = Sqrt(Sqrt(x * scale));
  return CopySign(Select(x < 1e-4f, kDark(t), kBright(t)), linear);
}

inline Float4 HlgToLinear(Float4 signal) {
  std::array<float, kLanes> lanes = ToLanes(signal);
  for (float& lane : lanes) lane = HlgInverseOetf(lane);
  return Load(lanes.data());
}

inline Float4 LinearToHlg(Float4 linear) {
  const Float4 x = Abs(linear);
  const Float4 root = Sqrt(3.0f * x);
  const Float4 log2 = FastLog2x4(12.0f * x - 0.284668922f);
  const Float4 logarithmic = 0.123957433f * log2 + 0.559910715f;
  return CopySign(Select(x <= 0.0833333358f, root, logarithmic), linear);
}

inline Float4 Bt709ToLinear(Float4 signal) {
  const Float4 base = signal * 0.909918129f + 0.0900818929f;
  return Select(signal < 0.081f, signal * 0.222222224f, FastPow4(base, 2.22222233f));
}

inline Float4 LinearToBt709(Float4 linear) {
  const Float4 power = 1.099f * FastPow4(linear, 0.45f) - 0.099f;
  return Select(linear <= 0.018f, 4.5f * linear, power);
}

// A pure power curve, in either direction. All up to 1e-5 becomes 0.
inline Float4 ApplyGamma(Float4 value, float exponent) {
  return ZeroIf(value <= 1e-5f, FastPow4(value, exponent));
}

}  // namespace vorn
