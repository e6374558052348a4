// Transfer functions as their standards define them, in double precision, for values from 0 up.

#pragma once

#include <algorithm>
#include <cmath>

namespace vorn::test {

// IEC 61966-2-1.
inline double SrgbDecode(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
inline double SrgbEncode(double v) {
  return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

// ITU-R BT.709.
inline double Bt709Decode(double v) {
  return v < 0.081 ? v / 4.5 : std::pow((v + 0.099) / 1.099, 1 / 0.45);
}
inline double Bt709Encode(double v) {
  return v < 0.018 ? v * 4.5 : 1.099 * std::pow(v, 0.45) - 0.099;
}

// SMPTE ST 2084, with linear 1 at 10000 nits.
inline double PqDecode(double v) {
  const double p = std::pow(v, 32.0 / 2523);
  return std::pow(std::max(p - 107.0 / 128, 0.0) / (2413.0 / 128 - 2392.0 / 128 * p),
                  8192.0 / 1305);
}
inline double PqEncode(double v) {
  const double p = std::pow(v, 1305.0 / 8192);
  return std::pow((107.0 / 128 + 2413.0 / 128 * p) / (1 + 2392.0 / 128 * p), 2523.0 / 32);
}

// ITU-R BT.2100, between the signal and scene light.
inline constexpr double kHlgA = 0.17883277;
inline double HlgDecode(double v) {
  const double c = 0.5 - kHlgA * std::log(4 * kHlgA);
  return v <= 0.5 ? v * v / 3 : (std::exp((v - c) / kHlgA) + 1 - 4 * kHlgA) / 12;
}
inline double HlgEncode(double v) {
  const double c = 0.5 - kHlgA * std::log(4 * kHlgA);
  return v <= 1.0 / 12 ? std::sqrt(3 * v) : kHlgA * std::log(12 * v - (1 - 4 * kHlgA)) + c;
}
inline double HlgGamma(double display_nits) {
  return 1.2 * std::pow(1.111, std::log2(display_nits / 1000));
}

}  // namespace vorn::test
