/*
 * Converts linear light into a space modelled on cone responses and splits it into frequency
 * bands. ComputeFrequencyBands first puts the whole converted image in the mid planes, with the
 * low planes as scratch for the blurred light. Each later step blurs the band that still holds the
 * finer detail, leaves the coarse part there or in the low planes, and hands the rest on. The
 * steps therefore share the same planes and must run from low to high. On the way, values are
 * scaled, shrunk or limited, so the bands do not add up to the image again.
 */
#include "vorn/analysis/metric_bands.h"

#include "vorn/analysis/gaussian_blur.h"
#include "vorn/base/fast_math.h"
#include "vorn/base/simd.h"

namespace vorn {
namespace {

// BlurPlane accepts only certain radii, found as 2.25 sigma rounded down. These four give 2, 16, 7
// and 3, and a sigma that lands on an unsupported radius makes it fail.
constexpr float kAdaptationSigma = 1.2f;
constexpr float kLowSigma = 7.1559334f;
constexpr float kMidSigma = 3.224899f;
constexpr float kHighSigma = 1.5641633f;

// How much light one kind of cone takes in.
struct ConeMix {
  VORN_INLINE Float4 operator()(const std::array<Float4, 3>& rgb) const {
    return bias + blue * rgb[2] + green * rgb[1] + red * rgb[0];
  }

  float red;
  float green;
  float blue;
  float bias;
};

constexpr ConeMix kLongCone = {0.2995655f, 0.6337309f, 0.077705614f, 1.7557484f};
constexpr ConeMix kMediumCone = {0.22158691f, 0.6939139f, 0.09873136f, 1.7557484f};
constexpr ConeMix kShortCone = {0.02f, 0.02f, 0.20480129f, 12.226455f};

// `light` is positive.
VORN_INLINE Float4 MetricGamma(Float4 light) {
  return 13.339627f * FastLog2x4(9.971064f + light) - 23.160463f;
}

// A cone responds in proportion to its light, with a sensitivity set by the light around it.
VORN_INLINE Float4 ConeResponse(const ConeMix& mix, const std::array<Float4, 3>& rgb,
                                const std::array<Float4, 3>& surround) {
  // The floor keeps the value positive, as both the logarithm and the division need.
  const Float4 adapted_to = AtLeast(mix(surround), mix.bias);
  // In an even area the response equals MetricGamma of the light. A surround that mixes to 100 has
  // a gamma of about 67.3, hence a sensitivity of 0.673, and a pixel that mixes to 200 within it
  // responds with about 134.6.
  const Float4 sensitivity = AtLeast(DivideByNonZero(MetricGamma(adapted_to), adapted_to), 1e-4f);
  return AtLeast(sensitivity * mix(rgb), mix.bias);
}

Status ConvertToMetricSpace(const FloatImage& linear, float intensity_target, FloatImage* blurred,
                            FloatImage* xyb) {
  // This blur has radius 2 and cannot work in place, so `blurred` has to be a separate image.
  for (size_t c = 0; c < 3; ++c) VORN_TRY(BlurPlane(linear[c], kAdaptationSigma, &(*blurred)[c]));
  const size_t xsize = linear.xsize();
  for (size_t y = 0; y < linear.ysize(); ++y) {
    const float* const sharp[3] = {linear.Row(0, y), linear.Row(1, y), linear.Row(2, y)};
    const float* const soft[3] = {blurred->Row(0, y), blurred->Row(1, y), blurred->Row(2, y)};
    float* const out[3] = {xyb->Row(0, y), xyb->Row(1, y), xyb->Row(2, y)};
    for (size_t x = 0; x < xsize; x += kLanes) {
      const auto load_nits = [&](const float* const(&rows)[3]) -> std::array<Float4, 3> {
        return {Load(rows[0] + x) * intensity_target, Load(rows[1] + x) * intensity_target,
                Load(rows[2] + x) * intensity_target};
      };
      const std::array<Float4, 3> rgb = load_nits(sharp);
      const std::array<Float4, 3> surround = load_nits(soft);
      const Float4 l = ConeResponse(kLongCone, rgb, surround);
      const Float4 m = ConeResponse(kMediumCone, rgb, surround);
      Store(l - m, out[kMetricX] + x);
      Store(l + m, out[kMetricY] + x);
      Store(ConeResponse(kShortCone, rgb, surround), out[kMetricB] + x);
    }
  }
  return Status::Ok();
}

// Continuous at the threshold: with a width of 0.29, 0.2 becomes 0 and 0.5 becomes 0.21.
VORN_INLINE Float4 ShrinkTowardZero(Float4 v, float width) {
  return ZeroUnless(Abs(v) > width, v - CopySign(width, v));
}

// The counterpart for faint signals: with a width of 0.1, 0.05 doubles to 0.1, while 0.5 only
// grows to 0.6.
VORN_INLINE Float4 ExpandAwayFromZero(Float4 v, float width) {
  return v + Select(Abs(v) > width, CopySign(width, v), v);
}

// Only the excess over the limit is compressed: 10 above it becomes about 7.24 above it.
VORN_INLINE Float4 SoftLimit(Float4 v, float limit) {
  const Float4 edge = CopySign(limit, v);
  return Select(Abs(v) > limit, 0.72421616f * (v - edge) + edge, v);
}

// Calls update(a, b) for every vector of two planes, and stores what it leaves in them.
template <typename Update>
void UpdatePlanes(FloatPlane& first, FloatPlane& second, Update update) {
  const size_t xsize = first.xsize();
  for (size_t y = 0; y < first.ysize(); ++y) {
    float* const first_row = first.Row(y);
    float* const second_row = second.Row(y);
    for (size_t x = 0; x < xsize; x += kLanes) {
      Float4 a = Load(first_row + x);
      Float4 b = Load(second_row + x);
      update(a, b);
      Store(a, first_row + x);
      Store(b, second_row + x);
    }
  }
}

// Takes the low band out of `mid`, which holds the whole image, and scales it to units of
// visibility.
Status SplitLowBand(FrequencyBands& bands) {
  // Overwrites the surrounding light left in the low planes, which has served its purpose by now.
  for (size_t c = 0; c < 3; ++c) VORN_TRY(BlurPlane(bands.mid[c], kLowSigma, &bands.low[c]));
  UpdatePlanes(bands.mid[kMetricX], bands.low[kMetricX], [](Float4& mid, Float4& low) {
    // The subtraction needs the low band unscaled, so the scaling has to follow it.
    mid -= low;
    low *= 33.832836f;
  });
  for (const size_t c : {kMetricY, kMetricB}) {
    UpdatePlanes(bands.mid[c], bands.low[c], [](Float4& mid, Float4& low) { mid -= low; });
  }
  UpdatePlanes(bands.low[kMetricY], bands.low[kMetricB], [](Float4& y, Float4& b) {
    // Uses y before it is scaled, so these two lines cannot be swapped. For y = 10 and b = 5, b
    // becomes 49.88 x (5 - 3.62), about 68.7, and y about 144.6.
    b = 49.879845f * (b + -0.36226705f * y);
    y *= 14.458268f;
  });
  return Status::Ok();
}

// Blurs `coarse`, and calls split(sharp, blurred, coarse, fine) to share it out between the planes.
template <typename Split>
Status SplitBand(FloatPlane& coarse, float sigma, FloatPlane& fine, Split split) {
  VORN_TRY(BlurPlane(coarse, sigma, &fine));
  // `split` gets copies of its inputs because its outputs refer to the same two vectors. Without
  // them, writing the fine part would destroy the blurred value that the coarse part still needs.
  UpdatePlanes(coarse, fine, [split](Float4& a, Float4& b) { split(Float4(a), Float4(b), a, b); });
  return Status::Ok();
}

// Strong detail in brightness hides detail in red-green.
void DampenXByY(FloatPlane& high_x, FloatPlane& high_y) {
  UpdatePlanes(high_x, high_y, [](Float4& x, Float4& y) {
    // The factor is 1 where y is 0, about 0.83 where y squared is 46, and approaches 0.65 for
    // strong detail. The divisor is at least 46.
    x *= 0.65302056f + 0.34697944f * DivideByNonZero(46.0f, 46.0f + y * y);
  });
}

Status SplitMidBand(FrequencyBands& bands) {
  VORN_TRY(SplitBand(bands.mid[kMetricX], kMidSigma, bands.high[kMetricX],
                     [](Float4 sharp, Float4 blurred, Float4& mid, Float4& high) {
                       high = sharp - blurred;
                       // Only the coarse part is shrunk. What it loses goes to no other band,
                       // since the fine part was taken from the unshrunk blur.
                       mid = ShrinkTowardZero(blurred, 0.29f);
                     }));
  VORN_TRY(SplitBand(bands.mid[kMetricY], kMidSigma, bands.high[kMetricY],
                     [](Float4 sharp, Float4 blurred, Float4& mid, Float4& high) {
                       high = sharp - blurred;
                       mid = ExpandAwayFromZero(blurred, 0.1f);
                     }));
  // Has to come before SplitHighBand, so that it reads brightness detail before its rescaling and
  // the damping reaches both the high and the ultra high band.
  DampenXByY(bands.high[kMetricX], bands.high[kMetricY]);
  // This channel has no high plane, so its finer detail is simply dropped. Radius 7 allows the
  // blur to work in place.
  return BlurPlane(bands.mid[kMetricB], kMidSigma, &bands.mid[kMetricB]);
}

Status SplitHighBand(FrequencyBands& bands) {
  VORN_TRY(SplitBand(bands.high[kMetricX], kHighSigma, bands.ultra_high[kMetricX],
                     [](Float4 sharp, Float4 blurred, Float4& high, Float4& ultra_high) {
                       ultra_high = ShrinkTowardZero(sharp - blurred, 0.04f);
                       high = ShrinkTowardZero(blurred, 1.5f);
                     }));
  return SplitBand(bands.high[kMetricY], kHighSigma, bands.ultra_high[kMetricY],
                   [](Float4 sharp, Float4 blurred, Float4& high, Float4& ultra_high) {
                     const Float4 limited = SoftLimit(blurred, 28.469181f);
                     // Subtracting the limited value, not the blurred one, moves what the limit
                     // cut off into this band. If sharp and blurred both exceed the limit by 10,
                     // about 2.76 is left over and is stored as 7.43.
                     ultra_high = 2.6931376f * SoftLimit(sharp - limited, 5.191753f);
                     high = ExpandAwayFromZero(2.155f * limited, 0.132f);
                   });
}

// Create and SetSize reach the planes only through this list, so a plane added to the bands must
// be added here too.
std::array<FloatPlane*, 10> AllPlanes(FrequencyBands& b) {
  return {&b.ultra_high[0], &b.ultra_high[1], &b.high[0], &b.high[1], &b.mid[0],
          &b.mid[1],        &b.mid[2],        &b.low[0],  &b.low[1],  &b.low[2]};
}

}  // namespace

ValueOrStatus<FrequencyBands> FrequencyBands::Create(const VornMemoryManager* memory, size_t xsize,
                                                     size_t ysize) {
  FrequencyBands bands;
  for (FloatPlane* plane : AllPlanes(bands)) {
    VORN_TRY_ASSIGN(*plane, FloatPlane::Create(memory, xsize, ysize));
  }
  return bands;
}

Status FrequencyBands::SetSize(size_t xsize, size_t ysize) {
  // A failure stops the loop, and planes handled before it keep the new size.
  for (FloatPlane* plane : AllPlanes(*this)) VORN_TRY(plane->SetSize(xsize, ysize));
  return Status::Ok();
}

// Each step splits the finer detail off a band, so no planes are needed but the bands' own.
Status ComputeFrequencyBands(const FloatImage& linear, float intensity_target,
                             FrequencyBands* bands) {
  // The bands must already have the size of `linear`, which must not be empty, or the first blur
  // fails.
  VORN_TRY(ConvertToMetricSpace(linear, intensity_target, &bands->low, &bands->mid));
  VORN_TRY(SplitLowBand(*bands));
  VORN_TRY(SplitMidBand(*bands));
  return SplitHighBand(*bands);
}

}  // namespace vorn
