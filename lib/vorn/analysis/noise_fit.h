// Fits a noise table, which is piecewise linear in the intensity, to measured samples.

#pragma once

#include "vorn/base/span.h"
#include "vorn/frame/features/noise.h"

namespace vorn {

struct NoiseSample {
  float level;
  float intensity;
};

// All zero when no smooth curve explains the samples, of which there is at least one.
NoiseIntensityTable FitNoiseTable(Span<const NoiseSample> samples);

}  // namespace vorn
