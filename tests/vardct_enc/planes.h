// Conversions between the codec's planes and the tests' plain pictures.

#pragma once

#include "support/expect_status.h"
#include "support/picture.h"
#include "vorn/base/plane.h"

namespace vorn::test {

inline Picture ToPicture(const FloatPlane& plane) {
  return Picture(plane.xsize(), plane.ysize(), [&](int x, int y) { return plane.Row(y)[x]; });
}

inline Pictures ToPictures(const FloatImage& image) {
  return {ToPicture(image[0]), ToPicture(image[1]), ToPicture(image[2])};
}

inline FloatPlane ToPlane(const Picture& picture) {
  FloatPlane plane = Must(FloatPlane::Create(DefaultMemoryManager(), picture.xsize, picture.ysize));
  for (int y = 0; y < picture.ysize; ++y) {
    for (int x = 0; x < picture.xsize; ++x) plane.Row(y)[x] = static_cast<float>(picture(x, y));
  }
  return plane;
}

inline FloatImage ToImage(const Pictures& pictures) {
  return FloatImage::FromPlanes(ToPlane(pictures[0]), ToPlane(pictures[1]), ToPlane(pictures[2]));
}

// In the ranges of XYB: waves, with grain and edges that vary from place to place.
inline Pictures TexturedXyb(int xsize, int ysize, uint64_t seed = 1) {
  Random random(seed);
  const Picture luma(xsize, ysize, [&](int x, int y) {
    const double grain = std::pow(std::sin(x * 0.05 + y * 0.031 + seed), 8) * random.Float(-1, 1);
    const double edge = (x * 3 + y * 2 + seed * 17) % 131 < 40 ? 0.15 : 0;
    return 0.35 + 0.2 * std::sin(x * 0.04) * std::cos(y * 0.07) + 0.06 * grain + edge;
  });
  const Picture red_green(
      xsize, ysize, [&](int x, int y) { return 0.02 * luma(x, y) * std::sin((x + y) * 0.02); });
  const Picture blue(xsize, ysize, [&](int x, int y) {
    return luma(x, y) + 0.12 * std::sin(x * 0.03 + y * 0.05);
  });
  return {red_green, luma, blue};
}

}  // namespace vorn::test
