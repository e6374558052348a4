// Ranges of the two static properties, by which lossy coding tells tree learning its step sizes.

#pragma once

#include <cstdint>

#include "vorn/modular/ma_tree.h"

namespace vorn {

// The ends are exclusive.
struct StaticPropertyBox {
  // `axis` is the number of a static property.
  uint32_t Begin(int32_t axis) const {
    return axis == property::kChannel ? channel_begin : stream_begin;
  }
  uint32_t End(int32_t axis) const { return axis == property::kChannel ? channel_end : stream_end; }
  uint32_t& Begin(int32_t axis) {
    return axis == property::kChannel ? channel_begin : stream_begin;
  }
  uint32_t& End(int32_t axis) { return axis == property::kChannel ? channel_end : stream_end; }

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
