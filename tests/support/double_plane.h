// A plain one-channel image in double precision, for reference formulas and for comparing results.

#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "support/random.h"

namespace vorn::test {

struct DoublePlane {
  DoublePlane(int width, int height)
      : xsize(width), ysize(height), samples(static_cast<size_t>(width) * height) {}

  // With the samples sample(x, y), which is called in raster order.
  template <typename Sample>
  DoublePlane(int width, int height, Sample sample) : DoublePlane(width, height) {
    for (int y = 0; y < ysize; ++y) {
      for (int x = 0; x < xsize; ++x) At(x, y) = sample(x, y);
    }
  }

  double& At(int x, int y) { return samples[y * xsize + x]; }

  // Anywhere: the plane is mirrored at its edges.
  double operator()(int x, int y) const {
    return samples[Reflect(y, ysize) * xsize + Reflect(x, xsize)];
  }

  static int Reflect(int i, int size) {
    if (i >= 0 && i < size) return i;
    const int in_period = (i < 0 ? -i - 1 : i) % (2 * size);
    return in_period < size ? in_period : 2 * size - 1 - in_period;
  }

  int xsize;
  int ysize;
  std::vector<double> samples;
};

// By channel.
using DoublePlanes = std::vector<DoublePlane>;

// The samples are all floats.
inline DoublePlanes RandomPlanes(size_t count, int xsize, int ysize, float low = 0, float high = 1,
                                 uint64_t seed = 1) {
  Random random(seed);
  DoublePlanes planes;
  while (planes.size() < count) {
    planes.emplace_back(xsize, ysize, [&](int, int) { return random.Float(low, high); });
  }
  return planes;
}

// Samples that 8 bits hold exactly, from `low` to `high` 255ths.
inline DoublePlanes RandomBytePlanes(size_t count, int xsize, int ysize, uint64_t seed = 1,
                                     int low = 0, int high = 255) {
  Random random(seed);
  DoublePlanes planes;
  while (planes.size() < count) {
    planes.emplace_back(xsize, ysize, [&](int, int) { return random.Int(low, high) / 255.0; });
  }
  return planes;
}

// Names the first sample that is further off than `tolerance`, or is NaN.
inline testing::AssertionResult AreNear(const DoublePlanes& actual, const DoublePlanes& expected,
                                        double tolerance) {
  if (actual.size() != expected.size()) return testing::AssertionFailure() << "channel count";
  for (size_t c = 0; c < actual.size(); ++c) {
    const DoublePlane& a = actual[c];
    const DoublePlane& b = expected[c];
    if (a.xsize != b.xsize || a.ysize != b.ysize) return testing::AssertionFailure() << "size";
    for (size_t i = 0; i < a.samples.size(); ++i) {
      if (std::abs(a.samples[i] - b.samples[i]) <= tolerance) continue;
      return testing::AssertionFailure()
             << "channel " << c << " at (" << i % a.xsize << ", " << i / a.xsize << ") is "
             << a.samples[i] << ", not " << b.samples[i];
    }
  }
  return testing::AssertionSuccess();
}

}  // namespace vorn::test
