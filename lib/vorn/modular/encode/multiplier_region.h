// Ranges of the two static properties, by which lossy coding tells tree learning its step sizes.

#pragma once

#include <cstdint>

namespace vorn {

// The ends are exclusive.
struct StaticPropertyBox {
  uint32_t channel_begin = 0;
  uint32_t channel_end = UINT32_MAX;
  uint32_t stream_begin = 0;
  uint32_t stream_end = UINT32_MAX;
};

// Channels whose samples are all multiples of `multiplier`.
struct MultiplierRegion {
  StaticPropertyBox box;
  uint32_t multiplier = 1;
};

}  // namespace vorn
