// Planes of doubles and the slow, obvious filters on them that the fast ones are held against.

#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/expect_status.h"
#include "support/random.h"
#include "vorn/base/plane.h"

namespace vorn::test {

// A plane of doubles stored row by row without padding, so sample (x, y) is at y * xsize + x.
// Access is not checked against the size; code that may step outside asks Contains first.
struct Plain {
  Plain() = default;

  template <typename At>
  Plain(int width, int height, At at) : xsize(width), ysize(height) {
    // `at` is called row by row from the left, in the order of storage, as the samples are
    // appended.
    for (int y = 0; y < ysize; ++y) {
      for (int x = 0; x < xsize; ++x) samples.push_back(at(x, y));
    }
  }
  explicit Plain(const FloatPlane& plane)
      : Plain(plane.xsize(), plane.ysize(), [&](int x, int y) { return plane.Row(y)[x]; }) {}

  bool Contains(int x, int y) const { return x >= 0 && x < xsize && y >= 0 && y < ysize; }
  double& operator()(int x, int y) { return samples[y * xsize + x]; }
  double operator()(int x, int y) const { return samples[y * xsize + x]; }

  int xsize = 0;
  int ysize = 0;
  std::vector<double> samples;
};

// Applies `function` to the samples at each position of the planes.
template <typename Function, typename... Rest>
Plain Map(Function function, const Plain& first, const Rest&... rest) {
  // The first plane sets the size, so the others must be at least as large.
  return {first.xsize, first.ysize,
          [&](int x, int y) { return function(first(x, y), rest(x, y)...); }};
}

template <typename Weight>
Plain MirroredSum5x5(const Plain& in, Weight weight) {
  const auto mirror = [](int i, int size) {
    // Reflects with the edge sample repeated. For a size of 8, -1 becomes 15 and then 0, while 8
    // becomes 7.
    i = (i + 2 * size) % (2 * size);
    return i < size ? i : 2 * size - 1 - i;
  };
  return {in.xsize, in.ysize, [&](int x, int y) {
            double sum = 0;
            for (int i = 0; i < 25; ++i) {
              const int dx = i % 5 - 2, dy = i / 5 - 2;
              sum += weight(dx, dy) * in(mirror(x + dx, in.xsize), mirror(y + dy, in.ysize));
            }
            return sum;
          }};
}

// A Gaussian blur cut off at 2.25 sigma, so a sigma of 1.56 reaches 3 samples to each side. It
// blurs along the rows and transposes, and doing that twice covers both directions and restores
// the orientation.
inline Plain RenormalisedBlur(const Plain& plane, double sigma) {
  const int radius = static_cast<int>(2.25 * sigma);
  std::vector<double> taps;
  for (int i = -radius; i <= radius; ++i) taps.push_back(std::exp(-i * i / (2 * sigma * sigma)));
  const auto blur_and_transpose = [&](const Plain& in) {
    // The output is in.ysize wide, so its first coordinate is the row of the input.
    return Plain(in.ysize, in.xsize, [&](int y, int x) {
      double sum = 0, weight = 0;
      for (int i = std::max(x - radius, 0); i <= std::min(x + radius, in.xsize - 1); ++i) {
        sum += taps[i - x + radius] * in(i, y);
        weight += taps[i - x + radius];
      }
      // Near the border fewer taps take part. Dividing by the sum of those used keeps a constant
      // plane constant.
      return sum / weight;
    });
  };
  return blur_and_transpose(blur_and_transpose(plane));
}

inline FloatPlane NewPlane(size_t xsize, size_t ysize) {
  return Must(FloatPlane::Create(DefaultMemoryManager(), xsize, ysize));
}

// Its padding is NaN, which spoils any result that uses it.
inline FloatPlane RandomPlane(size_t xsize, size_t ysize) {
  // The seed depends on the size, so a plane of a given size has the same samples each time.
  Random random(xsize * 100 + ysize);
  FloatPlane plane = NewPlane(xsize, ysize);
  for (size_t y = 0; y < ysize; ++y) {
    // Writes three samples past the width, so the rows must have room for them.
    for (size_t x = 0; x < xsize + 3; ++x) plane.Row(y)[x] = x < xsize ? random.Float(-1, 1) : NAN;
  }
  return plane;
}

// Allows an error of `absolute` plus `relative` times the expected size: with 2e-4, 0.002 at 10.
// If `absolute` is 0, an expected 0 must be met exactly. A NaN in the plane fails as well, because
// it is not within any distance.
inline void ExpectPlaneNear(const FloatPlane& plane, const Plain& expected, double absolute,
                            double relative = 0) {
  for (int y = 0; y < expected.ysize; ++y) {
    for (int x = 0; x < expected.xsize; ++x) {
      ASSERT_NEAR(plane.Row(y)[x], expected(x, y), absolute + relative * std::abs(expected(x, y)))
          << "at " << x << ", " << y << " of " << expected.xsize << " x " << expected.ysize;
    }
  }
}

}  // namespace vorn::test
