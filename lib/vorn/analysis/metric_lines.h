// The lines along which the perceptual metric sums differences.

#pragma once

#include <cstddef>

namespace vorn {

inline constexpr int kMetricLineRadius = 4;

// A line through a pixel: the pixel, the samples at `offsets` from it, and those opposite them.
struct MetricLine {
  struct Offset {
    int dx;
    int dy;
  };

  // How often the line counts.
  float multiplicity;
  size_t num_offsets;
  Offset offsets[kMetricLineRadius];
};

// clang-format off
inline constexpr MetricLine kDenseLines[] = {
    {1, 4, {{1, 0}, {2, 0}, {3, 0}, {4, 0}}},
    {1, 4, {{0, 1}, {0, 2}, {0, 3}, {0, 4}}},
    {1, 3, {{1, 1}, {2, 2}, {3, 3}}},
    {1, 3, {{-1, 1}, {-2, 2}, {-3, 3}}},
    {2, 4, {{0, 1}, {-1, 2}, {-1, 3}, {-1, 4}}},
    {2, 4, {{0, 1}, {1, 2}, {1, 3}, {1, 4}}},
    {2, 4, {{1, 0}, {2, 1}, {3, 1}, {4, 1}}},
    {2, 4, {{1, 0}, {2, -1}, {3, -1}, {4, -1}}},
    {1, 3, {{1, 1}, {1, 2}, {2, 3}}},
    {1, 3, {{-1, 1}, {-1, 2}, {-2, 3}}},
    {1, 3, {{1, 1}, {2, 1}, {3, 2}}},
    {1, 3, {{-1, 1}, {-2, 1}, {-3, 2}}},
};

inline constexpr MetricLine kSparseLines[] = {
    {1, 2, {{0, 2}, {0, 4}}},
    {1, 2, {{2, 0}, {4, 0}}},
    {1, 2, {{2, 2}, {3, 3}}},
    {1, 2, {{2, -2}, {3, -3}}},
    {1, 2, {{-1, 2}, {-1, 4}}},
    {1, 2, {{1, 2}, {1, 4}}},
    {1, 2, {{2, 1}, {4, 1}}},
    {1, 2, {{2, -1}, {4, -1}}},
    {1, 2, {{1, 2}, {2, 3}}},
    {1, 2, {{1, -2}, {2, -3}}},
    {1, 2, {{2, 1}, {3, 2}}},
    {1, 2, {{2, -1}, {3, -2}}},
    {1, 2, {{2, -1}, {4, -2}}},
    {1, 2, {{2, 1}, {4, 2}}},
    {1, 2, {{1, 2}, {2, 4}}},
    {1, 2, {{1, -2}, {2, -4}}},
};
// clang-format on

}  // namespace vorn
