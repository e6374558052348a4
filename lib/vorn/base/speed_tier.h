// How hard the encoder searches.

#pragma once

namespace vorn {

// 10 minus the effort, from -1 to 9: lower is slower and searches more.
using SpeedTier = int;

constexpr SpeedTier SpeedTierOfEffort(int effort) { return 10 - effort; }

}  // namespace vorn
