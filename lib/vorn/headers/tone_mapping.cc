/*
 * Works out how luminance must change from one display to another, and brings the resulting
 * colours back into range. HlgOotf is set up here as a power of luminance that depends on the
 * peaks. Bt2408ToneMapper takes luminance to PQ, bends it above a knee and takes it back, then
 * scales all three components by one gain so that their ratios stay. MapIntoGamut comes after
 * either, since a gain can leave components outside 0 to 1.
 */
#include "vorn/headers/tone_mapping.h"

#include <algorithm>

namespace vorn {
namespace {

// The display for which HLG is defined, and how its gamma grows with each doubling of the peak.
constexpr float kHlgReferenceNits = 1000;
constexpr float kHlgReferenceGamma = 1.2f;
constexpr float kHlgGammaPerStop = 1.111f;

constexpr float kPqPerNit = 1e-4f;
// Up to here a colour has no chromaticity worth keeping.
constexpr float kBlackNits = 1e-6f;

float PqOfNits(float nits) { return PqInverseEotf(double{nits} * kPqPerNit); }

}  // namespace

float HlgSystemGamma(float display_nits) {
  // At 1000 nits the logarithm is 0 and the gamma 1.2; at 2000 nits it is 1.2 * 1.111 = 1.333.
  return kHlgReferenceGamma *
         std::pow(kHlgGammaPerStop, std::log2(display_nits / kHlgReferenceNits));
}

HlgOotf HlgOotf::SceneToDisplay(float display_nits, const Vector3& luminances) {
  return {HlgSystemGamma(display_nits), luminances};
}

HlgOotf HlgOotf::DisplayToScene(float display_nits, const Vector3& luminances) {
  const float stops = std::log2(display_nits / kHlgReferenceNits);
  // The reciprocal of the gamma in SceneToDisplay, about 0.833 at 1000 nits. Being below 1, it
  // makes the exponent of the gain negative.
  return {std::pow(kHlgGammaPerStop, -stops) * (1 / kHlgReferenceGamma), luminances};
}

HlgOotf HlgOotf::BetweenDisplays(float source_nits, float target_nits, const Vector3& luminances) {
  // The quotient of the two system gammas, in which 1.2 cancels out. Equal peaks give 1, which
  // leaves the OOTF inactive.
  return {std::pow(kHlgGammaPerStop, std::log2(target_nits / source_nits)), luminances};
}

// Later members are computed from earlier ones, so their order of declaration matters. The
// source's range must not be empty and the target's peak not 0, as both are divided by. A max_lum_
// of 0.8 puts the knee at 0.7; at 1 the knee is 1 too, and the floor of 1e-6 avoids a division by
// 0.
Bt2408ToneMapper::Bt2408ToneMapper(NitsRange source, NitsRange target, const Vector3& luminances)
    : source_(source),
      target_(target),
      luminances_(luminances),
      pq_min_(PqOfNits(source.min)),
      pq_range_(PqOfNits(source.max) - pq_min_),
      inverse_pq_range_(1 / pq_range_),
      min_lum_((PqOfNits(target.min) - pq_min_) * inverse_pq_range_),
      max_lum_((PqOfNits(target.max) - pq_min_) * inverse_pq_range_),
      knee_start_(1.5f * max_lum_ - 0.5f),
      inverse_knee_width_(1 / std::max(1 - knee_start_, 1e-6f)),
      normalizer_(source.max / target.max),
      inverse_target_peak_(1 / target.max) {}

// The identity below the knee and a Hermite spline above it, lifted to the target's black.
Float4 Bt2408ToneMapper::CompressPq(Float4 pq) const {
  const Float4 one = 1.0f;
  // Light above the source's peak is held at 1, so the spline is not followed past its end.
  const Float4 position = Min(one, (pq - pq_min_) * inverse_pq_range_);

  const Float4 t = (position - knee_start_) * inverse_knee_width_;
  const Float4 t2 = t * t;
  const Float4 t3 = t2 * t;
  const Float4 from_start = (2.0f * t3 + (one - 3.0f * t2)) * knee_start_;
  // At t = 0 only from_start is left and gives knee_start_; at t = 1 only from_end is, and gives
  // max_lum_. This term gives the spline a slope of 1 at the knee, so it joins the identity
  // without a kink.
  const Float4 from_slope = (t3 + (t - 2.0f * t2)) * (1 - knee_start_);
  const Float4 from_end = (3.0f * t2 - 2.0f * t3) * max_lum_;
  const Float4 compressed =
      Select(position < knee_start_, position, from_start + (from_slope + from_end));

  // The lift fades with the fourth power: all of min_lum_ at 0, a sixteenth of it at 0.5, nothing
  // at 1.
  const Float4 headroom2 = (one - compressed) * (one - compressed);
  const Float4 lifted = min_lum_ * (headroom2 * headroom2) + compressed;
  return lifted * pq_range_ + pq_min_;
}

void Bt2408ToneMapper::Apply(Vector3& rgb) const {
  const float nits = source_.max * Luminance(luminances_, rgb);
  const float pq = FirstLane(CompressPq(Broadcast(PqOfNits(nits))));
  const float mapped = std::clamp(kPqPeakNits * PqEotf(pq), 0.0f, target_.max);
  // The gain is mapped / target peak over nits / source peak. Near black that would divide by
  // almost 0, so the colour becomes a grey of the mapped luminance.
  for (float& value : rgb) {
    value =
        nits > kBlackNits ? value * (normalizer_ * mapped / nits) : mapped * inverse_target_peak_;
  }
}

void Bt2408ToneMapper::ToneMap(Float4& r, Float4& g, Float4& b) const {
  const Float4 black = Broadcast(kBlackNits);
  const Float4 nits = source_.max * Luminance(luminances_, r, g, b);
  const Float4 decoded = PqToLinear(CompressPq(LinearToPq(nits, kPqPerNit)), kPqPeakNits);
  // The integer view tests the sign bit alone, so -0 becomes 0 along with the negative values.
  const Float4 mapped = AtMost(ZeroIf(As<float>(As<int32_t>(decoded) < 0), decoded), target_.max);
  const Float4 gain =
      Select(nits <= black, mapped * inverse_target_peak_, mapped / Max(nits, black) * normalizer_);
  r = r * gain;
  g = g * gain;
  b = b * gain;
}

void MapIntoGamut(const Vector3& luminances, float saturation_weight, Float4& r, Float4& g,
                  Float4& b) {
  const Float4 zero = 0.0f;
  const Float4 one = 1.0f;
  const Float4 gray = Luminance(luminances, r, g, b);

  // The share of grey that lifts every component to 0, and the one that also lowers them to 1.
  Float4 keep_saturation = zero;
  Float4 keep_luminance = zero;
  for (const Float4 value : {r, g, b}) {
    const Float4 excess = value - gray;
    // The 1 only avoids a division by 0: where excess is 0, neither Select below takes a value
    // made from it.
    const Float4 inverse = one / Select(excess == zero, one, excess);
    // With grey 0.5, a component of -0.1 needs a share of -0.1 / -0.6 = 0.167 to reach 0, and one
    // of 1.3 needs 1.625 - 1.25 = 0.375 to come down to 1.
    const Float4 to_zero = value * inverse;
    keep_saturation = Select(excess >= zero, keep_saturation, Max(keep_saturation, to_zero));
    keep_luminance =
        Max(keep_luminance, Select(excess <= zero, keep_saturation, to_zero - inverse));
  }
  const Float4 blend = saturation_weight * (keep_saturation - keep_luminance) + keep_luminance;
  const Float4 share = Min(Max(blend, zero), one);

  for (Float4* value : {&r, &g, &b}) *value = share * (gray - *value) + *value;
  // The 1 among the maxima keeps colours that are already in range from being scaled up.
  const Float4 scale = one / Max(Max(one, r), Max(g, b));
  for (Float4* value : {&r, &g, &b}) *value = *value * scale;
}

void MapIntoGamut(const Vector3& luminances, float saturation_weight, Vector3& rgb) {
  Float4 r = Broadcast(rgb[0]);
  Float4 g = Broadcast(rgb[1]);
  Float4 b = Broadcast(rgb[2]);
  MapIntoGamut(luminances, saturation_weight, r, g, b);
  rgb = {FirstLane(r), FirstLane(g), FirstLane(b)};
}

}  // namespace vorn
