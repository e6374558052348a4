// Synthetic noise: the table of its strength, and the random planes that it is made from.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vorn/base/bit_reader.h"
#include "vorn/base/plane.h"
#include "vorn/base/rect.h"

namespace vorn {

// The strength of the noise at evenly spaced intensities. All zero for a frame without noise.
using NoiseIntensityTable = std::array<float, 8>;

// Each entry is sent as a fraction with this many bits.
inline constexpr size_t kNoiseValueBits = 10;

NoiseIntensityTable ReadNoiseIntensityTable(BitReader& reader);

// Where a frame stands in the image, so that no two frames get the same noise.
struct NoiseFrameCounters {
  uint32_t visible = 0;
  uint32_t invisible = 0;  // Frames not shown since the last one that was.
};

// Up to three samples to the right of the rectangle are overwritten too.
struct NoiseTarget {
  FloatPlane* plane;
  Rect rect;
};
using NoiseTargets = std::array<NoiseTarget, 3>;

// Fills the targets with values in [1, 2) that depend only on the counters and on the position
// (x0, y0) of the block in the upsampled frame.
void GenerateNoisePlanes(NoiseFrameCounters counters, size_t x0, size_t y0,
                         const NoiseTargets& targets);

// Fills targets that cover the group in column `group_x` and row `group_y` after upsampling, in
// blocks of `group_dim` x `group_dim`.
void GenerateGroupNoise(NoiseFrameCounters counters, size_t group_x, size_t group_y,
                        size_t group_dim, size_t upsampling, const NoiseTargets& targets);

}  // namespace vorn
