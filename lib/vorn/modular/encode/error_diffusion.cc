/*
 * Keeps pending errors in a ring of three rows, with a margin on both sides so that taps two
 * columns away need no bounds check. For each sample the caller reads Pending and then passes the
 * remaining error to Spread; NextRow follows each finished row.
 */
#include "vorn/modular/encode/error_diffusion.h"

#include <algorithm>
#include <cmath>

#include "vorn/base/plane_ops.h"

namespace vorn {
namespace {

struct Tap {
  int dy;
  int dx;
  float weight = 1;
};

// Where pending errors of the opposite sign are used up first.
constexpr Tap kCancelTaps[] = {{1, 0},  {0, 1}, {0, 2},  {1, -1}, {1, 1}, {2, 0},
                               {1, -2}, {1, 2}, {2, -1}, {2, 1},  {2, -2}};

constexpr Tap kSpreadTaps[] = {{0, 1, 2}, {0, 2},  {1, -2, 2}, {1, -1}, {1, 0}, {1, 1},
                               {1, 2},    {2, -2}, {2, -1},    {2, 0},  {2, 1}, {2, 2}};
// Must equal the sum of the weights above, ten of 1 and two of 2, or spreading would gain or lose
// error.
constexpr float kTotalSpreadWeight = 14;

}  // namespace

ValueOrStatus<ErrorDiffusion> ErrorDiffusion::Create(const VornMemoryManager* memory,
                                                     size_t width) {
  ErrorDiffusion diffusion;
  VORN_TRY_ASSIGN(diffusion.rows_, FloatPlane::Create(memory, width + 2 * kMargin, kNumRows));
  ZeroFillPlane(&diffusion.rows_);
  return diffusion;
}

void ErrorDiffusion::Spread(size_t x, float error) {
  const auto at = [&](const Tap& tap) -> float& {
    return (rows_.Row((current_ + tap.dy) % kNumRows) + kMargin + x)[tap.dx];
  };
  const auto is_opposite = [is_negative = error < 0](float pending) {
    return (pending < 0) != is_negative;
  };

  float opposite_sum = 0;
  for (const Tap& tap : kCancelTaps) {
    if (is_opposite(at(tap))) opposite_sum += at(tap);
  }
  // An error of 3 against a sum of -4 gives about 0.75: the error is used up and the pending
  // values keep a quarter. Against -1 the share is 1 and an error of 2 remains. The small constant
  // prevents a division by zero.
  const float share = std::min(1.0f, std::abs(error) / (std::abs(opposite_sum) + 0.001f));
  for (const Tap& tap : kCancelTaps) {
    if (!is_opposite(at(tap))) continue;
    error += share * at(tap);
    at(tap) *= 1 - share;
  }
  for (const Tap& tap : kSpreadTaps) at(tap) += tap.weight * (error / kTotalSpreadWeight);
}

void ErrorDiffusion::NextRow() {
  // This row returns as the one two below the new current row, so it must start empty.
  std::fill_n(rows_.Row(current_), rows_.xsize(), 0.0f);
  current_ = (current_ + 1) % kNumRows;
}

}  // namespace vorn
