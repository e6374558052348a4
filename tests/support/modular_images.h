// Builds and compares Modular images.

#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <tuple>
#include <vector>

#include "support/expect_status.h"
#include "support/random.h"
#include "vorn/base/integer_math.h"
#include "vorn/modular/modular_image.h"

namespace vorn::test {

// sample_at(channel, x, y), called in that order of nesting.
inline ModularImage MakeModularImage(size_t width, size_t height, size_t num_channels,
                                     const std::function<int32_t(int, int, int)>& sample_at,
                                     int bit_depth = 8,
                                     const VornMemoryManager* memory = DefaultMemoryManager()) {
  ModularImage image = Must(CreateModularImage(memory, width, height, bit_depth, num_channels));
  for (size_t c = 0; c < num_channels; ++c) {
    for (size_t y = 0; y < height; ++y) {
      for (size_t x = 0; x < width; ++x) image.channels[c].Row(y)[x] = sample_at(c, x, y);
    }
  }
  return image;
}

inline ModularImage RandomModularImage(size_t width, size_t height, size_t num_channels,
                                       int32_t low, int32_t high, uint64_t seed = 1) {
  Random random(seed);
  return MakeModularImage(width, height, num_channels,
                          [&](int, int, int) { return random.Int(low, high); });
}

// The bit patterns of floats drawn from a normal distribution, as lossless float samples are coded.
// W + N - NW leaves 32 bits wherever W and N are positive and NW is negative, or the other way
// round.
inline ModularImage NormalFloatBits(size_t width, size_t height, size_t num_channels,
                                    uint64_t seed) {
  Random random(seed);
  return MakeModularImage(
      width, height, num_channels,
      [&](int, int, int) {
        const double radius = std::sqrt(-2 * std::log(1 - random.Float(0, 1)));
        const auto sample = static_cast<float>(radius * std::cos(random.Float(0, 6.2831853f)));
        return BitCast<int32_t>(sample);
      },
      32);
}

// The same channels without planes, as a decoder is given them.
inline ModularImage ShapesOf(const ModularImage& image,
                             const VornMemoryManager* memory = DefaultMemoryManager()) {
  ModularImage shapes(memory, image.width, image.height, image.bit_depth);
  for (const ModularChannel& c : image.channels)
    shapes.channels.emplace_back(c.width, c.height, c.hshift, c.vshift);
  return shapes;
}

inline std::vector<int32_t> SamplesOf(const ModularChannel& channel) {
  std::vector<int32_t> samples;
  for (size_t y = 0; y < channel.height && channel.width > 0; ++y) {
    samples.insert(samples.end(), channel.Row(y), channel.Row(y) + channel.width);
  }
  return samples;
}

// Width, height, shifts and samples of every channel, in a form that GoogleTest can compare.
inline auto ContentsOf(const ModularImage& image) {
  std::vector<std::tuple<size_t, size_t, int, int, std::vector<int32_t>>> contents;
  for (const ModularChannel& c : image.channels)
    contents.emplace_back(c.width, c.height, c.hshift, c.vshift, SamplesOf(c));
  return contents;
}

}  // namespace vorn::test
