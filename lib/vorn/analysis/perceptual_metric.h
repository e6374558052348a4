// The perceptual metric: how visible, pixel by pixel, the differences between a candidate image and
// a reference are. It is not symmetric, and runs on the calling thread.

#pragma once

#include <cstddef>
#include <optional>

#include "vorn/analysis/metric_bands.h"
#include "vorn/analysis/metric_masking.h"
#include "vorn/base/plane.h"
#include "vorn/base/status.h"

namespace vorn {

struct PerceptualMetricParams {
  // Above 1, any change of fine detail counts for more, and a change of its contrast for less.
  float asymmetry = 1;
  // The weight of red-green differences.
  float x_weight = 1;
  // Nits of a linear sample of 1.
  float intensity_target = 80;
};

// All that depends on the reference image alone, and the working planes of a comparison, which are
// kept from one to the next. So it serves one comparison at a time.
class MetricReference {
 public:
  size_t xsize() const { return xsize_; }
  size_t ysize() const { return ysize_; }

  // Fails unless `candidate` and `diffmap` have the reference's size. Below 8 x 8 the map is all 0.
  Status ComputeDiffmap(const FloatImage& candidate, FloatPlane* diffmap);

 private:
  // The reference at one resolution.
  struct Level {
    FrequencyBands bands;
    MetricMask mask;
  };

  friend ValueOrStatus<MetricReference> BuildMetricReference(const FloatImage&,
                                                             const PerceptualMetricParams&);

  MetricReference() = default;

  ValueOrStatus<Level> BuildLevel(const FloatImage& linear) const;
  Status CompareLevel(const Level& level, const FloatImage& candidate, FloatPlane* diffmap);
  Status SumLineEnergies(const FrequencyBands& reference, FloatPlane* energy_y);
  void CombineDifferences(const Level& level, FloatPlane* energy_y_then_diffmap) const;

  size_t xsize_ = 0;
  size_t ysize_ = 0;
  PerceptualMetricParams params_;
  // Each exists if it is at least 8 x 8.
  std::optional<Level> full_;
  std::optional<Level> half_;

  // Shared by the two levels.
  FrequencyBands candidate_bands_;
  FloatPlane candidate_activity_;
  FloatPlane energy_x_;

  FloatImage halved_image_;
  FloatPlane halved_diffmap_;
};

// `linear` is linear sRGB, and is not needed afterwards.
ValueOrStatus<MetricReference> BuildMetricReference(const FloatImage& linear,
                                                    const PerceptualMetricParams& params);

// The score of a difference map: its largest value, and at least 0.
float PlaneMaximum(const FloatPlane& diffmap);

// The score at which perceived quality, which falls from 2 to 0 as the score rises, equals
// `target`.
double InvertScoreCurve(double target);

}  // namespace vorn
