// Tables for the decoder's synthetic noise: measured in an image, or modelled on a camera.

#pragma once

#include <cstddef>

#include "vorn/base/bit_writer.h"
#include "vorn/base/encoder_stats.h"
#include "vorn/base/plane.h"
#include "vorn/base/status.h"
#include "vorn/frame/features/noise.h"

namespace vorn {

// Whether any entry is large enough to be worth sending.
bool HasNoise(const NoiseIntensityTable& table);

// Measures the flattest blocks of the image and scales the result by `strength`. Without usable
// noise, HasNoise is false for it.
ValueOrStatus<NoiseIntensityTable> EstimateNoiseFromImage(const FloatImage& xyb, float strength);

// The noise of a 36 x 24 mm sensor with that many pixels, at a sensitivity above 0.
NoiseIntensityTable NoiseTableFromPhotonNoise(size_t xsize, size_t ysize, float iso);

// Fails unless HasNoise, and for entries that do not round into [0, 1). `stats` may be null.
Status WriteNoiseTable(const NoiseIntensityTable& table, BitWriter& writer, StatsLayer layer,
                       EncoderStatsRecord* stats);

}  // namespace vorn
