/*
 * Computes a map of visible differences between a reference and a candidate, and turns scores into
 * thresholds. BuildMetricReference splits the reference into frequency bands with a mask, at full
 * and, if large enough, at half resolution. ComputeDiffmap then computes the candidate's bands at
 * each level, sums weighted squared differences, takes the root and blends the half-resolution map
 * into the full one. The reference object also holds the scratch planes for the candidate, so
 * comparisons with one object must not overlap in time.
 */
#include "vorn/analysis/perceptual_metric.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "vorn/analysis/metric_line_filter.h"
#include "vorn/base/integer_math.h"
#include "vorn/base/plane_ops.h"
#include "vorn/base/simd.h"

namespace vorn {
namespace {

constexpr size_t kMinSide = 8;

// The weights of the squared differences in X, Y and B.
constexpr double kHighWeights[2] = {400.0, 1.50815703118};
constexpr float kMidWeights[3] = {2150.0f, 10.6195433239f, 16.2176043152f};
constexpr float kLowWeights[3] = {29.2353797994f, 0.844626970982f, 0.703646627719f};
constexpr double kHighBandScale = 0.8;
constexpr float kActivityWeight = 10;

// The shares of the two resolutions in the map.
constexpr double kFullResolutionWeight = 0.85;
constexpr float kHalfResolutionWeight = 0.5f;

struct LineFilterConstants {
  // The asymmetry moves weight from one side to the other and must not be 0. A weight of 6 with
  // asymmetry 2 gives 12 and 3; with 1 both stay 6.
  LineFilterWeights With(double asymmetry) const {
    return {weight * asymmetry, weight / asymmetry, norm};
  }

  double weight;
  double norm;
};

// For X and Y.
constexpr LineFilterConstants kUltraHighLines[2] = {{173.5, 5.0}, {1.10039032555, 71.7800275169}};
constexpr LineFilterConstants kHighLines[2] = {{6923.99476109, 8051.15833247},
                                               {18.7237414387, 4498534.45232}};
constexpr LineFilterConstants kMidLines[2] = {{8246.75321353, 1009002.70582},
                                              {37.0819870399, 130262059.556}};

bool IsMeasurable(size_t xsize, size_t ysize) { return xsize >= kMinSide && ysize >= kMinSide; }

// Averages 2 x 2 samples, or those of them that exist.
void HalveForMetric(const FloatPlane& in, FloatPlane* out) {
  const size_t pairs = in.xsize() / 2;
  // Two input rows add into each output row, so the sums have to start at zero.
  ZeroFillPlane(out);
  for (size_t y = 0; y < in.ysize(); ++y) {
    const float* const row = in.Row(y);
    float* const sums = out->Row(y / 2);
    // A last row without a partner counts double to make up for the missing one.
    const float weight = y % 2 == 0 && y + 1 == in.ysize() ? 0.5f : 0.25f;
    for (size_t x = 0; x < pairs; ++x) {
      sums[x] = sums[x] + row[2 * x] * weight + row[2 * x + 1] * weight;
    }
    // Reached for an odd width, where the last column has no partner either. The corner of a 3 x 3
    // plane thus gets the weight 2 * 0.5 = 1, and its value is kept unchanged.
    if (pairs < out->xsize()) sums[pairs] += row[2 * pairs] * (2 * weight);
  }
}

void HalveForMetric(const FloatImage& in, FloatImage* out) {
  for (size_t c = 0; c < 3; ++c) HalveForMetric(in[c], &(*out)[c]);
}

void BlendHalfResolutionMap(const FloatPlane& half, FloatPlane* diffmap) {
  const size_t xsize = diffmap->xsize();
  for (size_t y = 0; y < diffmap->ysize(); ++y) {
    const float* const half_row = half.Row(y / 2);
    float* const row = diffmap->Row(y);
    for (size_t x = 0; x < xsize; ++x) {
      // Each half-resolution sample covers 2 x 2 pixels. The shares add up to 1.35, so this is no
      // average: 1 in both maps gives 1.35.
      row[x] = static_cast<float>(row[x] * kFullResolutionWeight) +
               half_row[x / 2] * kHalfResolutionWeight;
    }
  }
}

// The same row of a reference plane and a candidate plane.
struct RowPair {
  // Lets CombineDifferences declare arrays and fill them for each row; until then the pointers are
  // not set.
  RowPair() = default;
  RowPair(const FloatPlane& reference_plane, const FloatPlane& candidate_plane, size_t y)
      : reference(reference_plane.Row(y)), candidate(candidate_plane.Row(y)) {}

  VORN_INLINE Float4 Difference(size_t x) const {
    return Load(reference + x) - Load(candidate + x);
  }

  VORN_INLINE Float4 SquaredDifference(size_t x) const { return Difference(x) * Difference(x); }

  // Of the part by which the candidate exceeds the reference, or keeps too little of it.
  VORN_INLINE Float4 SquaredContrastChange(size_t x) const {
    // The candidate is given the reference's sign convention and compared with the range from 0.4
    // to 1 times the magnitude. For a reference of -10 this range is 4 to 10: a candidate of -7
    // costs nothing, -13 costs 3 squared = 9, -2 costs 2 squared = 4, and +1, with the wrong sign,
    // costs 5 squared = 25.
    constexpr float kLeastKept = 0.4f;
    const Float4 magnitude = Abs(Load(reference + x));
    const Float4 aligned = Load(candidate + x) ^ SignOfNegative(Load(reference + x));
    const Float4 change = Clamp(aligned, kLeastKept * magnitude, magnitude) - aligned;
    return change * change;
  }

  const float* reference;
  const float* candidate;
};

// Rounds to float before the scaling as well as after it; dropping the inner cast could change the
// last bit of the weight and so the scores.
float HighBandWeight(double weight) {
  return static_cast<float>(static_cast<float>(weight) * kHighBandScale);
}

double ScoreCurve(double score) {
  constexpr double kAtOne = 0.7777;
  const double sigmoid = 2 / (std::exp((score - 1) * 4.8) + 1);
  return score < 1 ? kAtOne + (sigmoid - 1) * (2 - kAtOne) : sigmoid * kAtOne;
}

}  // namespace

ValueOrStatus<MetricReference> BuildMetricReference(const FloatImage& linear,
                                                    const PerceptualMetricParams& params) {
  const VornMemoryManager* const memory = linear.memory();
  const size_t xsize = linear.xsize();
  const size_t ysize = linear.ysize();
  MetricReference reference;
  reference.xsize_ = xsize;
  reference.ysize_ = ysize;
  // Has to be set before BuildLevel, which reads the intensity target from it.
  reference.params_ = params;
  // Without a full level, ComputeDiffmap reports a zero map for every candidate of this size.
  if (!IsMeasurable(xsize, ysize)) return reference;

  VORN_TRY_ASSIGN(reference.full_, reference.BuildLevel(linear));
  VORN_TRY_ASSIGN(reference.candidate_bands_, FrequencyBands::Create(memory, xsize, ysize));
  VORN_TRY_ASSIGN(reference.candidate_activity_, FloatPlane::Create(memory, xsize, ysize));
  VORN_TRY_ASSIGN(reference.energy_x_, FloatPlane::Create(memory, xsize, ysize));

  const size_t half_xsize = DivCeil(xsize, 2);
  const size_t half_ysize = DivCeil(ysize, 2);
  // Sides are halved rounding up: 15 x 15 gives 8 x 8 and gets a second level, while 14 x 14 gives
  // 7 x 7 and is measured at full resolution alone.
  if (!IsMeasurable(half_xsize, half_ysize)) return reference;
  VORN_TRY_ASSIGN(reference.halved_image_, FloatImage::Create(memory, half_xsize, half_ysize));
  VORN_TRY_ASSIGN(reference.halved_diffmap_, FloatPlane::Create(memory, half_xsize, half_ysize));
  HalveForMetric(linear, &reference.halved_image_);
  // The level is computed here from the halved reference, after which ComputeDiffmap can reuse
  // halved_image_ for candidates.
  VORN_TRY_ASSIGN(reference.half_, reference.BuildLevel(reference.halved_image_));
  return reference;
}

ValueOrStatus<MetricReference::Level> MetricReference::BuildLevel(const FloatImage& linear) const {
  Level level;
  VORN_TRY_ASSIGN(level.bands,
                  FrequencyBands::Create(linear.memory(), linear.xsize(), linear.ysize()));
  VORN_TRY(ComputeFrequencyBands(linear, params_.intensity_target, &level.bands));
  VORN_TRY_ASSIGN(level.mask, ComputeMetricMask(level.bands));
  return level;
}

Status MetricReference::ComputeDiffmap(const FloatImage& candidate, FloatPlane* diffmap) {
  VORN_REQUIRE(SameSize(*this, candidate) && SameSize(*this, *diffmap));
  if (!full_) {
    ZeroFillPlane(diffmap);
    return Status::Ok();
  }
  VORN_TRY(CompareLevel(*full_, candidate, diffmap));
  if (!half_) return Status::Ok();
  HalveForMetric(candidate, &halved_image_);
  // Uses the same scratch planes as the full level, so that level must be finished before this
  // call.
  VORN_TRY(CompareLevel(*half_, halved_image_, &halved_diffmap_));
  BlendHalfResolutionMap(halved_diffmap_, diffmap);
  return Status::Ok();
}

Status MetricReference::CompareLevel(const Level& level, const FloatImage& candidate,
                                     FloatPlane* diffmap) {
  // The half level leaves the scratch planes small, so each call sets them to its own size, also
  // when the next comparison begins at full resolution again.
  VORN_TRY(candidate_bands_.SetSize(candidate.xsize(), candidate.ysize()));
  VORN_TRY(candidate_activity_.SetSize(candidate.xsize(), candidate.ysize()));
  VORN_TRY(energy_x_.SetSize(candidate.xsize(), candidate.ysize()));
  VORN_TRY(ComputeFrequencyBands(candidate, params_.intensity_target, &candidate_bands_));
  VORN_TRY(ComputeMaskingActivity(candidate_bands_, &candidate_activity_));
  // From here until CombineDifferences overwrites it, `diffmap` holds the line energies of Y.
  VORN_TRY(SumLineEnergies(level.bands, diffmap));
  CombineDifferences(level, diffmap);
  return Status::Ok();
}

Status MetricReference::SumLineEnergies(const FrequencyBands& reference, FloatPlane* energy_y) {
  const FrequencyBands& candidate = candidate_bands_;
  for (const size_t c : {kMetricX, kMetricY}) {
    FloatPlane* const energy = c == kMetricX ? &energy_x_ : energy_y;
    // The filter calls below add to the plane, so it must not keep values from the previous level
    // or candidate.
    ZeroFillPlane(energy);
    // The asymmetry weakens from band to band: a parameter of 4 acts as 4 here, as its root 2 on
    // the high band and as 1 on the middle band.
    VORN_TRY(AddLineFilterDifference(LineSet::kDense, reference.ultra_high[c],
                                     candidate.ultra_high[c],
                                     kUltraHighLines[c].With(params_.asymmetry), energy));
    VORN_TRY(AddLineFilterDifference(LineSet::kSparse, reference.high[c], candidate.high[c],
                                     kHighLines[c].With(std::sqrt(params_.asymmetry)), energy));
    VORN_TRY(AddLineFilterDifference(LineSet::kSparse, reference.mid[c], candidate.mid[c],
                                     kMidLines[c].With(1), energy));
  }
  return Status::Ok();
}

// Adds the squared differences of the bands to the line energies, masks them, and takes the root.
void MetricReference::CombineDifferences(const Level& level,
                                         FloatPlane* energy_y_then_diffmap) const {
  const size_t xsize = level.bands.xsize();
  const float x_weight = params_.x_weight;
  float difference_weights[2];
  float contrast_weights[2];
  for (const size_t c : {kMetricX, kMetricY}) {
    // Asymmetry raises the weight of plain differences and lowers that of contrast changes. For X,
    // 400 * 0.8 = 320 serves both at 1, and at 2 they become 640 and 160.
    difference_weights[c] = HighBandWeight(kHighWeights[c] * params_.asymmetry);
    contrast_weights[c] = HighBandWeight(kHighWeights[c] / params_.asymmetry);
  }

  for (size_t y = 0; y < level.bands.ysize(); ++y) {
    RowPair high[2], mid[3], low[3];
    for (size_t c = 0; c < 3; ++c) {
      // `high` has no entry for B, so the test also keeps the index in bounds.
      if (c != kMetricB) high[c] = RowPair(level.bands.high[c], candidate_bands_.high[c], y);
      mid[c] = RowPair(level.bands.mid[c], candidate_bands_.mid[c], y);
      low[c] = RowPair(level.bands.low[c], candidate_bands_.low[c], y);
    }
    const RowPair activity(level.mask.activity, candidate_activity_, y);
    const float* const low_mask = level.mask.low_weight.Row(y);
    const float* const high_mask = level.mask.high_weight.Row(y);
    float* const out = energy_y_then_diffmap->Row(y);
    // The Y energies share their row with the output. This works because each vector is read
    // before the Store at the end of the same step, and later steps do not return to it.
    const float* const line_energy[2] = {energy_x_.Row(y), out};

    for (size_t x = 0; x < xsize; x += kLanes) {
      const auto coarse = [&](size_t c) { return kLowWeights[c] * low[c].SquaredDifference(x); };
      const auto medium = [&](size_t c) { return kMidWeights[c] * mid[c].SquaredDifference(x); };
      const auto fine = [&](size_t c) {
        return Load(line_energy[c] + x) + difference_weights[c] * high[c].SquaredDifference(x) +
               high[c].SquaredContrastChange(x) * contrast_weights[c] + medium(c);
      };
      const auto masked = [&](Float4 in_x, Float4 in_y, Float4 in_b, Float4 weight) {
        return in_y * weight + in_x * x_weight * weight + in_b * weight;
      };
      // Squared difference in activity times 10: values of 0.5 and 0.3 give 0.4. It joins the Y
      // term under the high mask.
      const Float4 busyness = activity.Difference(x) * kActivityWeight * activity.Difference(x);
      // The low bands use the low mask. The line energies and the middle and high bands share the
      // high mask, to which B adds its middle band alone.
      const Float4 sum =
          masked(coarse(kMetricX), coarse(kMetricY), coarse(kMetricB), Load(low_mask + x)) +
          masked(fine(kMetricX), fine(kMetricY) + busyness, medium(kMetricB), Load(high_mask + x));
      Store(Sqrt(sum), out + x);
    }
  }
}

float PlaneMaximum(const FloatPlane& diffmap) {
  if (diffmap.empty()) return 0;
  const size_t xsize = diffmap.xsize();
  Float4 largest = 0.0f;
  for (size_t y = 0; y < diffmap.ysize(); ++y) {
    const float* const row = diffmap.Row(y);
    size_t x = 0;
    for (; x + kLanes <= xsize; x += kLanes) largest = AtLeast(Load(row + x), largest);
    // Takes the rest one by one, since the padding after a row can hold leftovers of vector stores
    // that must not count. For a width of 10 these are samples 8 and 9.
    for (; x < xsize; ++x) largest = AtLeast(Broadcast(row[x]), largest);
  }
  const std::array<float, kLanes> lanes = ToLanes(largest);
  return *std::max_element(lanes.begin(), lanes.end());
}

double InvertScoreCurve(double target) {
  double score = 0;
  // The curve falls, so a value below the target means that the score is too large. For a target
  // of 1.5 the score goes from 0 to 1, back to 0.5, then to 0.75. The steps add up to less than 2,
  // so the result stays between -2 and 2.
  for (double step = 1; step >= 1e-10; step /= 2) {
    score += ScoreCurve(score) < target ? -step : step;
  }
  return score;
}

}  // namespace vorn
