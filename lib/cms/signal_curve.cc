/*
 * Converts samples between a transfer function and linear light. Create works out in advance what
 * depends on the encoding and the display, and the conversions only read it. PQ and sRGB work on
 * each sample by itself, whereas HLG for a display adds a step that needs the luminance of the
 * whole pixel. A function that is neither PQ nor HLG is handled as sRGB.
 */
#include "cms/signal_curve.h"

#include <algorithm>
#include <cmath>

#include "vorn/base/simd.h"
#include "vorn/headers/tone_mapping.h"
#include "vorn/headers/transfer_curves.h"

namespace vorn {
namespace {

// Near 300 nits the system gamma is as good as 1.
bool NeedsSystemGamma(float display_nits) { return display_nits < 295 || display_nits > 305; }

// The buffers may be the caller's own, which have no padding.
template <typename Curve>
void MapSamples(const float* in, float* out, size_t count, Curve curve) {
  // Whole vectors go directly. The rest passes through a zero-filled block, so nothing beyond
  // `count` is read or written; with four lanes, 10 samples make two vectors and a tail of 2.
  size_t i = 0;
  for (; i + kLanes <= count; i += kLanes) Store(curve(Load(in + i)), out + i);
  float tail[kLanes] = {};
  std::copy(in + i, in + count, tail);
  Store(curve(Load(tail)), tail);
  std::copy_n(tail, count - i, out + i);
}

}  // namespace

ValueOrStatus<SignalCurve> SignalCurve::Create(const ColorEncoding& encoding,
                                               float intensity_target, bool to_display) {
  SignalCurve curve;
  curve.function_ = encoding.transfer_function;
  curve.num_channels_ = encoding.NumChannels();
  curve.intensity_target_ = intensity_target;
  // Leaves `system_gamma_` unset, which turns ApplyHlgOotf into a no-op.
  if (curve.function_ != TransferFunction::kHlg || !to_display) return curve;

  if (NeedsSystemGamma(intensity_target)) curve.system_gamma_ = HlgSystemGamma(intensity_target);
  if (encoding.HasPrimaries()) {
    VORN_TRY_ASSIGN(const PrimariesChromaticities primaries, encoding.PrimariesXy());
    VORN_TRY_ASSIGN(const Matrix3x3 to_xyz,
                    PrimariesToXyzMatrix(primaries, encoding.WhitePointXy()));
    // The row that yields Y holds the share of red, green and blue in luminance. Without primaries
    // the weights stay zero, and the one-channel path does not use them.
    curve.luminances_ = to_xyz[1];
  }
  return curve;
}

void SignalCurve::ToLinear(const float* in, float* out, size_t num_pixels) const {
  const size_t count = num_pixels * num_channels_;
  if (function_ == TransferFunction::kPq) {
    // PQ codes absolute light, whereas linear values are relative to the intensity target. A PQ
    // peak of 10000 nits and a target of 250 give 40; FromLinear uses the reciprocal.
    const float scale = kPqPeakNits / intensity_target_;
    MapSamples(in, out, count, [scale](Float4 v) { return PqToLinear(v, scale); });
  } else if (function_ == TransferFunction::kHlg) {
    std::transform(in, in + count, out, HlgInverseOetf);
    // Needs scene light, so it follows the inverse OETF. FromLinear undoes the two steps in the
    // opposite order.
    ApplyHlgOotf(out, num_pixels, /*forward=*/true);
  } else {
    MapSamples(in, out, count, [](Float4 v) { return SrgbToLinear(v); });
  }
}

void SignalCurve::FromLinear(float* samples, size_t num_pixels) const {
  const size_t count = num_pixels * num_channels_;
  if (function_ == TransferFunction::kPq) {
    const float scale = intensity_target_ / kPqPeakNits;
    MapSamples(samples, samples, count, [scale](Float4 v) { return LinearToPq(v, scale); });
  } else if (function_ == TransferFunction::kHlg) {
    ApplyHlgOotf(samples, num_pixels, /*forward=*/false);
    std::transform(samples, samples + count, samples, CmsHlgOetf);
  } else {
    MapSamples(samples, samples, count, [](Float4 v) { return LinearToSrgb(v); });
  }
}

// Where the power is not finite, as for negative light, the pixel stays as it is.
void SignalCurve::ApplyHlgOotf(float* samples, size_t num_pixels, bool forward) const {
  if (!system_gamma_) return;
  // Scaling a pixel by Y^(gamma - 1) takes its luminance to Y^gamma, and the reciprocal gamma
  // undoes it. With gamma 1.5, 0.25 is halved to 0.125; going back, the gain is 2.
  const float gamma = forward ? *system_gamma_ : 1 / *system_gamma_;
  if (num_channels_ == 1) {
    for (size_t i = 0; i < num_pixels; ++i) {
      const float power = std::pow(samples[i], gamma);
      if (std::isfinite(power)) samples[i] = power;
    }
    return;
  }
  for (float* pixel = samples; pixel < samples + 3 * num_pixels; pixel += 3) {
    const float gain = std::pow(Luminance(luminances_, {pixel[0], pixel[1], pixel[2]}), gamma - 1);
    // Black with a gamma below 1 gives an infinite gain, and 0 times that would be NaN.
    if (!std::isfinite(gain)) continue;
    for (size_t c = 0; c < 3; ++c) pixel[c] *= gain;
    // A dim display's gamma lifts saturated colours beyond its peak.
    const float largest = std::max({pixel[0], pixel[1], pixel[2]});
    if (forward && gamma < 1 && largest > 1) {
      // Dividing all three keeps their ratios: {1.2, 0.6, 0.3} becomes {1, 0.5, 0.25}.
      for (size_t c = 0; c < 3; ++c) pixel[c] /= largest;
    }
  }
}

}  // namespace vorn
