// The smooth part of the difference within a squeezed pair of samples. Squeeze stores only what
// is left of the difference after subtracting it.

#pragma once

#include <algorithm>
#include <cstdint>

namespace vorn {

// `before` is the sample that precedes the pair, `average` the pair's own and `next` that of the
// following pair. The limits keep the reconstructed pair from overshooting either neighbour.
constexpr int64_t SqueezeTendency(int64_t before, int64_t average, int64_t next) {
  const int64_t slope = 4 * before - 3 * next - average;
  const int64_t limit_before = 2 * (before - average);
  const int64_t limit_after = 2 * (average - next);
  if (before >= average && average >= next) {
    return std::min({(slope + 6) / 12, limit_before + 1, limit_after});
  }
  if (before <= average && average <= next) {
    return std::max({(slope - 6) / 12, limit_before - 1, limit_after});
  }
  return 0;
}

}  // namespace vorn
