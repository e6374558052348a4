// Masking in the perceptual metric: where an image is busy, differences are harder to see.

#pragma once

#include "vorn/analysis/metric_bands.h"
#include "vorn/base/plane.h"
#include "vorn/base/status.h"

namespace vorn {

// How much fine detail lies around each pixel. `activity` has the size of the bands.
Status ComputeMaskingActivity(const FrequencyBands& bands, FloatPlane* activity);

// What the metric needs of a reference image's masking.
struct MetricMask {
  FloatPlane activity;
  // The factors on the squared differences of the low band, and on those of all the others.
  FloatPlane low_weight;
  FloatPlane high_weight;
};

ValueOrStatus<MetricMask> ComputeMetricMask(const FrequencyBands& reference);

}  // namespace vorn
