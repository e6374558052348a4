// The transfer functions that the CMS applies itself, before or after the transform between linear
// profiles. A profile can only approximate PQ and HLG, and for sRGB this is much faster.

#pragma once

#include <cstddef>
#include <optional>

#include "vorn/base/status.h"
#include "vorn/headers/color_encoding.h"
#include "vorn/headers/color_matrices.h"

namespace vorn {

class SignalCurve {
 public:
  // `encoding` has the sRGB, PQ or HLG curve. With `to_display`, linear HLG is the light of a
  // display whose peak is the intensity target, and not that of the scene.
  static ValueOrStatus<SignalCurve> Create(const ColorEncoding& encoding, float intensity_target,
                                           bool to_display);

  // `in` and `out` may be the same.
  void ToLinear(const float* in, float* out, size_t num_pixels) const;
  void FromLinear(float* samples, size_t num_pixels) const;

 private:
  SignalCurve() = default;

  void ApplyHlgOotf(float* samples, size_t num_pixels, bool forward) const;

  TransferFunction function_{};
  size_t num_channels_ = 0;
  float intensity_target_ = 0;
  std::optional<float> system_gamma_;
  Vector3 luminances_{};
};

}  // namespace vorn
