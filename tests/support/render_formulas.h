// The filters and colour transforms of a decoder as their defining formulas, in double precision.

#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "support/double_plane.h"
#include "vorn/headers/restoration_filter.h"
#include "vorn/headers/transform_data.h"

namespace vorn::test {

using Color = std::array<double, 3>;

// Replaces the first three channels of each pixel by convert(color).
template <typename Convert>
DoublePlanes MapColors(DoublePlanes planes, Convert convert) {
  for (size_t i = 0; i < planes[0].samples.size(); ++i) {
    const Color color =
        convert(Color{planes[0].samples[i], planes[1].samples[i], planes[2].samples[i]});
    for (size_t c = 0; c < 3; ++c) planes[c].samples[i] = color[c];
  }
  return planes;
}

// Applies a curve to the first three channels, mirrored about zero.
template <typename Curve>
DoublePlanes MapSamples(const DoublePlanes& planes, Curve curve) {
  return MapColors(planes, [&](Color color) {
    for (double& v : color) v = std::copysign(curve(std::abs(v)), v);
    return color;
  });
}

inline Color Multiply(const std::array<Color, 3>& matrix, const Color& v) {
  Color product{};
  for (size_t i = 0; i < 9; ++i) product[i / 3] += matrix[i / 3][i % 3] * v[i % 3];
  return product;
}

// The forward transform, from linear sRGB whose 1 is 255 nits.
inline Color LinearSrgbToXyb(const Color& rgb) {
  constexpr double kBias = 0.0037930732552754493;
  Color lms = Multiply({{{0.30, 0.622, 0.078},
                         {0.23, 0.692, 0.078},
                         {0.24342268924547819, 0.20476744424496821, 0.55180986650955360}}},
                       rgb);
  for (double& v : lms) v = std::cbrt(v + kBias) - std::cbrt(kBias);
  return {(lms[0] - lms[1]) / 2, (lms[0] + lms[1]) / 2, lms[2]};
}

// ITU-R BT.2087.
inline Color LinearSrgbToBt2100(const Color& rgb) {
  return Multiply({{{0.627404, 0.329283, 0.043313},
                    {0.069097, 0.919540, 0.011362},
                    {0.016391, 0.088013, 0.895595}}},
                  rgb);
}

inline DoublePlanes ReferenceGabor(DoublePlanes planes, const RestorationFilter& filter) {
  for (size_t c = 0; c < 3; ++c) {
    const DoublePlane in = planes[c];
    const double by_distance[] = {1, filter.gabor_weights[c].side, filter.gabor_weights[c].corner};
    planes[c] = DoublePlane(in.xsize, in.ysize, [&](int x, int y) {
      double sum = 0;
      double total_weight = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const double weight = by_distance[std::abs(dx) + std::abs(dy)];
          sum += weight * in(x + dx, y + dy);
          total_weight += weight;
        }
      }
      return sum / total_weight;
    });
  }
  return planes;
}

// Calls visit(dx, dy) for the offsets within that Manhattan distance.
template <typename Visit>
void ForEachOffsetWithin(int distance, Visit visit) {
  for (int dy = -distance; dy <= distance; ++dy) {
    for (int dx = std::abs(dy) - distance; dx <= distance - std::abs(dy); ++dx) visit(dx, dy);
  }
}

// One pass of the edge-preserving filter. `sigma` has a positive value for each block.
inline DoublePlanes ReferenceEpf(const DoublePlanes& in, const RestorationFilter& filter, int pass,
                                 const DoublePlane& sigma) {
  const double pass_scales[] = {filter.epf_pass0_sigma_scale, 1, filter.epf_pass2_sigma_scale};
  const auto is_edge = [](int i) { return i % 8 == 0 || i % 8 == 7; };
  DoublePlanes out = in;
  for (int y = 0; y < in[0].ysize; ++y) {
    for (int x = 0; x < in[0].xsize; ++x) {
      if (sigma(x / 8, y / 8) < 0.3) continue;
      const double slope = (4 - 2 * std::sqrt(2.0)) * 1.65 * pass_scales[pass] /
                           sigma(x / 8, y / 8) *
                           (is_edge(x) || is_edge(y) ? filter.epf_border_sad_multiplier : 1);
      Color sum{};
      double total_weight = 0;
      ForEachOffsetWithin(pass == 0 ? 2 : 1, [&](int nx, int ny) {
        double sad = 0;
        ForEachOffsetWithin(pass == 2 ? 0 : 1, [&](int px, int py) {
          for (size_t c = 0; c < 3; ++c) {
            sad += filter.epf_channel_scale[c] *
                   std::abs(in[c](x + px, y + py) - in[c](x + px + nx, y + py + ny));
          }
        });
        const double weight = std::max(0.0, 1 - sad * slope);
        total_weight += weight;
        for (size_t c = 0; c < 3; ++c) sum[c] += weight * in[c](x + nx, y + ny);
      });
      for (size_t c = 0; c < 3; ++c) out[c].At(x, y) = sum[c] / total_weight;
    }
  }
  return out;
}

// Enlarges by `factor` and crops to the given size.
inline DoublePlane ReferenceUpsample(const DoublePlane& in, const TransformDataHeader& weights,
                                     int factor, int xsize, int ysize) {
  const float* next = factor == 2   ? weights.upsampling2_weights.data()
                      : factor == 4 ? weights.upsampling4_weights.data()
                                    : weights.upsampling8_weights.data();
  DoublePlane quarter(5 * factor / 2, 5 * factor / 2);
  for (int i = 0; i < quarter.xsize; ++i) {
    for (int j = i; j < quarter.xsize; ++j) quarter.At(i, j) = quarter.At(j, i) = *next++;
  }
  return DoublePlane(xsize, ysize, [&](int x, int y) {
    double sum = 0;
    double low = INFINITY;
    double high = -INFINITY;
    for (int tap = 0; tap < 25; ++tap) {
      const double sample = in(x / factor + tap % 5 - 2, y / factor + tap / 5 - 2);
      // The other three quarters of the weights are the mirror images.
      sum += sample * quarter(x % factor * 5 + tap % 5, y % factor * 5 + tap / 5);
      low = std::min(low, sample);
      high = std::max(high, sample);
    }
    return std::clamp(sum, low, high);
  });
}

// `in` has three channels of XYB and `random` three of white noise.
inline DoublePlanes ReferenceNoise(DoublePlanes in, const DoublePlanes& random,
                                   const std::array<float, 8>& table, double y_to_x,
                                   double y_to_b) {
  const auto strength = [&](double intensity) {
    const double position = std::clamp(intensity * 6, 0.0, 7.0);
    const int i = std::min(static_cast<int>(position), 6);
    return std::clamp(table[i] * (i + 1 - position) + table[i + 1] * (position - i), 0.0, 1.0);
  };
  for (int y = 0; y < in[0].ysize; ++y) {
    for (int x = 0; x < in[0].xsize; ++x) {
      Color noise{};
      for (size_t c = 0; c < 3; ++c) {
        for (int tap = 0; tap < 25; ++tap) {
          noise[c] += 0.22 * 0.16 * (random[c](x + tap % 5 - 2, y + tap / 5 - 2) - random[c](x, y));
        }
      }
      const double red =
          strength((in[1](x, y) + in[0](x, y)) / 2) * (noise[0] + 127 * noise[2]) / 128;
      const double green =
          strength((in[1](x, y) - in[0](x, y)) / 2) * (noise[1] + 127 * noise[2]) / 128;
      in[0].At(x, y) += y_to_x * (red + green) + red - green;
      in[1].At(x, y) += red + green;
      in[2].At(x, y) += y_to_b * (red + green);
    }
  }
  return in;
}

}  // namespace vorn::test
