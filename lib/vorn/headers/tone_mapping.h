// Fits HDR light to a display: the HLG system gamma, the tone curve of ITU-R BT.2408 for PQ, and
// the return into the gamut after either. `luminances` are those of the three primaries.

#pragma once

#include <cmath>

#include "vorn/base/fast_math.h"
#include "vorn/base/simd.h"
#include "vorn/headers/color_matrices.h"
#include "vorn/headers/transfer_curves.h"

namespace vorn {

// Stands in for the infinite gain that a negative exponent gives black.
inline constexpr float kMaxOotfGain = 1e9f;

inline float Luminance(const Vector3& luminances, const Vector3& rgb) {
  return luminances[0] * rgb[0] + luminances[1] * rgb[1] + luminances[2] * rgb[2];
}

inline Float4 Luminance(const Vector3& luminances, Float4 r, Float4 g, Float4 b) {
  return luminances[0] * r + (luminances[1] * g + luminances[2] * b);
}

// The system gamma of an HLG display with this peak (ITU-R BT.2100).
float HlgSystemGamma(float display_nits);

// Raises the luminance of each pixel to a power, keeping its chromaticity.
class HlgOotf {
 public:
  static HlgOotf SceneToDisplay(float display_nits, const Vector3& luminances);
  static HlgOotf DisplayToScene(float display_nits, const Vector3& luminances);
  static HlgOotf BetweenDisplays(float source_nits, float target_nits, const Vector3& luminances);

  // False when the power is so near 1 that Apply does nothing.
  bool IsActive() const { return exponent_ < -0.01f || exponent_ > 0.01f; }

  // Whether Apply brightens dark colours, so that saturated ones can leave the gamut.
  bool NeedsGamutMapping() const { return IsActive() && exponent_ < 0; }

  void Apply(Float4& r, Float4& g, Float4& b) const {
    if (!IsActive()) return;
    const Float4 power = FastPow4(Luminance(luminances_, r, g, b), exponent_);
    const Float4 gain = AtMost(power, kMaxOotfGain);
    r = r * gain;
    g = g * gain;
    b = b * gain;
  }

 private:
  HlgOotf(float gamma, const Vector3& luminances) : exponent_(gamma - 1), luminances_(luminances) {}

  float exponent_;
  Vector3 luminances_;
};

struct NitsRange {
  float min;
  float max;
};

// The EETF of ITU-R BT.2408, Annex 5. Linear 1 is the source's peak on the way in and the target's
// on the way out.
class Bt2408ToneMapper {
 public:
  Bt2408ToneMapper(NitsRange source, NitsRange target, const Vector3& luminances);

  // One colour, with the exact PQ curves.
  void Apply(Vector3& rgb) const;

  // Four pixels, with the approximate ones.
  void ToneMap(Float4& r, Float4& g, Float4& b) const;

 private:
  Float4 CompressPq(Float4 pq) const;

  NitsRange source_;
  NitsRange target_;
  Vector3 luminances_;
  float pq_min_;
  float pq_range_;
  float inverse_pq_range_;
  // These three are positions in the source's PQ range, from 0 to 1.
  float min_lum_;
  float max_lum_;
  float knee_start_;
  float inverse_knee_width_;
  float normalizer_;
  float inverse_target_peak_;
};

// Mixes in grey until no component is negative, then scales the largest down to 1. With
// `saturation_weight` near 0 luminance is kept at the cost of saturation; near 1, the reverse.
void MapIntoGamut(const Vector3& luminances, float saturation_weight, Float4& r, Float4& g,
                  Float4& b);
void MapIntoGamut(const Vector3& luminances, float saturation_weight, Vector3& rgb);

}  // namespace vorn
