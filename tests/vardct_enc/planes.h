// Conversions between the codec's planes and the tests' planes of doubles.

#pragma once

#include "support/double_plane.h"
#include "support/expect_status.h"
#include "vorn/base/plane.h"

namespace vorn::test {

inline DoublePlane ToDoublePlane(const FloatPlane& plane) {
  // Goes through Row for each sample, so any padding between rows stays out of the result.
  return DoublePlane(plane.xsize(), plane.ysize(), [&](int x, int y) { return plane.Row(y)[x]; });
}

inline DoublePlanes ToDoublePlanes(const FloatImage& image) {
  return {ToDoublePlane(image[0]), ToDoublePlane(image[1]), ToDoublePlane(image[2])};
}

inline FloatPlane ToPlane(const DoublePlane& source) {
  FloatPlane plane = Must(FloatPlane::Create(DefaultMemoryManager(), source.xsize, source.ysize));
  for (int y = 0; y < source.ysize; ++y) {
    // Narrowing to float rounds, so a round trip through an image is not exact and comparisons
    // need a tolerance.
    for (int x = 0; x < source.xsize; ++x) plane.Row(y)[x] = static_cast<float>(source(x, y));
  }
  return plane;
}

// Needs at least three planes and takes the first three in order.
inline FloatImage ToImage(const DoublePlanes& sources) {
  return FloatImage::FromPlanes(ToPlane(sources[0]), ToPlane(sources[1]), ToPlane(sources[2]));
}

// In the ranges of XYB: waves, with grain and edges that vary from place to place.
inline DoublePlanes TexturedXyb(int xsize, int ysize, uint64_t seed = 1) {
  Random random(seed);
  const DoublePlane luma(xsize, ysize, [&](int x, int y) {
    // The eighth power is near zero except around the peaks of the wave, which confines the grain
    // to patches.
    const double grain = std::pow(std::sin(x * 0.05 + y * 0.031 + seed), 8) * random.Float(-1, 1);
    // Slanted bands: with seed 1, row 0 has the extra 0.15 for x from 0 to 7 and again from 38.
    const double edge = (x * 3 + y * 2 + seed * 17) % 131 < 40 ? 0.15 : 0;
    return 0.35 + 0.2 * std::sin(x * 0.04) * std::cos(y * 0.07) + 0.06 * grain + edge;
  });
  const DoublePlane red_green(
      xsize, ysize, [&](int x, int y) { return 0.02 * luma(x, y) * std::sin((x + y) * 0.02); });
  const DoublePlane blue(xsize, ysize, [&](int x, int y) {
    return luma(x, y) + 0.12 * std::sin(x * 0.03 + y * 0.05);
  });
  return {red_green, luma, blue};
}

}  // namespace vorn::test
