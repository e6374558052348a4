/*
 * Evaluates the PQ and HLG curves exactly, and encodes rows as sRGB, eight samples at a time where
 * AVX2 is present. The scalar curves work on the magnitude in double and put the sign back at the
 * end.
 */
#include "vorn/headers/transfer_curves.h"

#include <algorithm>
#include <cmath>

#include "vorn/base/simd_wide.h"

namespace vorn {
namespace {

constexpr double kPqM1 = 0.1593017578125;
constexpr double kPqM2 = 78.84375;
constexpr double kPqC1 = 0.8359375;
constexpr double kPqC2 = 18.8515625;
constexpr double kPqC3 = 18.6875;

constexpr double kHlgA = 0.17883277;
constexpr double kHlgInverseA = 5.591816309728916;
constexpr double kHlgB = 0.28466892;
constexpr double kHlgC = 0.5599107295;

float WithSignOf(double magnitude, double source) {
  return static_cast<float>(std::copysign(magnitude, source));
}

void LinearToSrgbRowOf4(size_t xsize, float* row) {
  // The last step may read and write beyond xsize, into the padding of the row.
  for (size_t x = 0; x < xsize; x += kLanes) Store(LinearToSrgb(Load(row + x)), row + x);
}

#if VORN_HAS_FLOAT8
VORN_AVX2_LOOP void LinearToSrgbRowOf8(size_t xsize, float* row) {
  size_t x = 0;
  for (; x + Float8::kSize <= xsize; x += Float8::kSize) {
    Store(LinearToSrgb(LoadVector<Float8>(row + x)), row + x);
  }
  LinearToSrgbRowOf4(xsize - x, row + x);
}
#endif

}  // namespace

void LinearToSrgbRow(size_t xsize, float* row) {
#if VORN_HAS_FLOAT8
  if (HasAvx2()) return LinearToSrgbRowOf8(xsize, row);
#endif
  LinearToSrgbRowOf4(xsize, row);
}

float PqEotf(double signal) {
  const double y = std::pow(std::abs(signal), 1 / kPqM2);
  // For small signals y falls below kPqC1, and a negative base under a fractional exponent would
  // give NaN.
  return WithSignOf(std::pow(std::max(y - kPqC1, 0.0) / (kPqC2 - kPqC3 * y), 1 / kPqM1), signal);
}

float PqInverseEotf(double linear) {
  // Without this, 0 would come out as kPqC1 to the power kPqM2, about 7e-7.
  if (linear == 0) return 0;
  const double y = std::pow(std::abs(linear), kPqM1);
  return WithSignOf(std::pow((kPqC1 + kPqC2 * y) / (1 + kPqC3 * y), kPqM2), linear);
}

float HlgInverseOetf(double signal) {
  const double e = std::abs(signal);
  // The branches meet at a signal of 0.5, where both give 1/12, the limit that CmsHlgOetf tests.
  return WithSignOf(e <= 0.5 ? e * e / 3 : (std::exp((e - kHlgC) * kHlgInverseA) + kHlgB) / 12,
                    signal);
}

float CmsHlgOetf(double linear) {
  const double e = std::abs(linear);
  return WithSignOf(e <= 1.0 / 12 ? std::sqrt(3 * e) : kHlgA * std::log(12 * e - kHlgB) + kHlgC,
                    linear);
}

}  // namespace vorn
