// The neighbourhood of a sample and the predictors that need nothing but it. Encoder and decoder
// share them, so that both sides agree bit for bit.

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "vorn/base/compiler.h"
#include "vorn/base/integer_math.h"
#include "vorn/base/plane.h"

namespace vorn {

enum class Predictor : int8_t {
  kZero = 0,
  kWest = 1,
  kNorth = 2,
  kAverageWestNorth = 3,
  kSelect = 4,
  kGradient = 5,
  kWeighted = 6,
  kNorthEast = 7,
  kNorthWest = 8,
  kWestWest = 9,
  kAverageWestNorthWest = 10,
  kAverageNorthNorthWest = 11,
  kAverageNorthNorthEast = 12,
  kAverageAll = 13,

  // Never in a stream: these tell the encoder what it may choose from.
  kWeightedOrGradient = 14,
  kAny = 15,
  kAutomatic = -1,
};

inline constexpr size_t kNumPredictors = 14;

// The lowest integer stays as it is.
constexpr int32_t WrappingAbs(int32_t value) { return std::max(value, WrappingSub(0, value)); }

// Samples that precede the current one in raster order, named by compass direction. Those outside
// the channel have already been replaced.
struct Neighbours {
  int32_t w, n, nw, ne, ww, nn, nee;
};

// One row of a channel with the two above it.
class NeighbourRows {
 public:
  NeighbourRows(const Int32Plane& plane, size_t width, size_t y)
      : row_(plane.Row(y)),
        above_(y > 0 ? plane.Row(y - 1) : nullptr),
        two_above_(y > 1 ? plane.Row(y - 2) : above_),
        width_(width),
        interior_width_(y > 0 && width > 2 * kMargin ? width - 2 * kMargin : 0) {}

  // One well-predicted test separates the interior from the edges. That spares the callers, whose
  // loop bodies are large, a copy of the body for each margin.
  VORN_INLINE Neighbours At(size_t x) const {
    if (VORN_UNLIKELY(x - kMargin >= interior_width_)) return AtEdge(x);
    return {row_[x - 1], above_[x],     above_[x - 1], above_[x + 1],
            row_[x - 2], two_above_[x], above_[x + 2]};
  }

 private:
  static constexpr size_t kMargin = 2;

  VORN_INLINE Neighbours AtEdge(size_t x) const {
    const int32_t w = x > 0 ? row_[x - 1] : above_ ? above_[0] : 0;
    const int32_t ww = x > 1 ? row_[x - 2] : w;
    if (!above_) return {w, w, w, w, ww, w, w};
    const size_t last = width_ - 1;
    return {w,  above_[x],     x > 0 ? above_[x - 1] : w,    above_[std::min(x + 1, last)],
            ww, two_above_[x], above_[std::min(x + 2, last)]};
  }

  const int32_t* row_;
  const int32_t* above_;
  const int32_t* two_above_;
  size_t width_;
  size_t interior_width_;
};

// W + N - NW, limited to the range between W and N. That equals W + N minus the median of the
// three, which needs neither a branch nor a wider type.
VORN_INLINE int32_t ClampedGradient(int32_t w, int32_t n, int32_t nw) {
  // Compilers turn the minimum and the maximum of one pair into a branch, which is unpredictable.
  const int32_t low = std::min(n, nw);
  const int32_t high = n ^ nw ^ low;
  const int32_t median = std::min(std::max(w, low), high);
  return WrappingSub(WrappingAdd(w, n), median);
}

// The weighted predictor has state (see weighted_predictor.h), so the caller supplies its value.
VORN_INLINE int64_t Predict(Predictor predictor, const Neighbours& at, int64_t weighted = 0) {
  const int64_t w = at.w, n = at.n, nw = at.nw, ne = at.ne, ww = at.ww, nn = at.nn, nee = at.nee;
  switch (predictor) {
    case Predictor::kWest:
      return w;
    case Predictor::kNorth:
      return n;
    case Predictor::kAverageWestNorth:
      return (w + n) / 2;
    case Predictor::kSelect:
      return std::abs(n - nw) < std::abs(w - nw) ? w : n;
    case Predictor::kGradient:
      return ClampedGradient(at.w, at.n, at.nw);
    case Predictor::kWeighted:
      return weighted;
    case Predictor::kNorthEast:
      return ne;
    case Predictor::kNorthWest:
      return nw;
    case Predictor::kWestWest:
      return ww;
    case Predictor::kAverageWestNorthWest:
      return (w + nw) / 2;
    case Predictor::kAverageNorthNorthWest:
      return (n + nw) / 2;
    case Predictor::kAverageNorthNorthEast:
      return (n + ne) / 2;
    case Predictor::kAverageAll:
      return (6 * n - 2 * nn + 7 * w + ww + nee + 3 * ne + 8) / 16;
    default:
      return 0;
  }
}

}  // namespace vorn
