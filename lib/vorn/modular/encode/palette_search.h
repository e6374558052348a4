// Decides which palettes an image, or one group of it, is coded with.

#pragma once

#include <cstdint>

#include "vorn/base/parallel.h"
#include "vorn/base/speed_tier.h"
#include "vorn/base/status.h"
#include "vorn/modular/modular_image.h"

namespace vorn {

struct PaletteSearchOptions {
  SpeedTier speed_tier = 3;
  // The limit for a palette over several channels; 0 for none. Negative for one that is not sorted.
  int32_t palette_colors = 1024;
  bool lossy_palette = false;
  // A channel gets a palette of its own if it uses at most this percentage of its range; 0 for
  // none.
  float channel_palette_percent = 0;
};

// Bounds on an image's samples, which one-channel palettes lower.
struct SampleBounds {
  int bit_count = 0;
  int32_t max_value = INT32_MAX;
};

// Applies the palettes that pay. `bounds` may be null.
Status TryGlobalPalettes(ModularImage& image, const PaletteSearchOptions& options,
                         SampleBounds* bounds, RunnerHandle runner);

}  // namespace vorn
