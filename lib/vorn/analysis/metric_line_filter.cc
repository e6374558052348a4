/*
 * Scales the difference of two planes down where samples are large, sums it along short lines and
 * adds the squared sums to an accumulator. ComputeGains fixes the factors once per call;
 * ComputeDifferenceRow then fills one row of a ring of nine, and AddLineEnergyRow reads all nine
 * to produce the row in their middle. Output thus trails input by kRadius rows, and rows must be
 * visited in order. Zeros stand in for samples outside the plane.
 */
#include "vorn/analysis/metric_line_filter.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "vorn/analysis/metric_lines.h"
#include "vorn/base/plane_ops.h"

namespace vorn {
namespace {

constexpr size_t kRadius = kMetricLineRadius;
constexpr size_t kWindowRows = 2 * kRadius + 1;

// Each is zero for kRadius samples on either side.
using LineWindow = std::array<const float*, kWindowRows>;

struct DifferenceGains {
  float difference;
  float contrast_change;
  float norm;
};

DifferenceGains ComputeGains(LineSet lines, const LineFilterWeights& weights) {
  constexpr double kLineLength = 8.5;
  const double line_scale = lines == LineSet::kDense ? 0.39905817637 : 0.611612573796;
  const auto gain = [&](double weight) {
    // The line sums are squared later, so the root makes each weight act linearly on the energy.
    // Where both samples are 0, norm cancels against the divisor in ComputeDifferenceRow.
    return static_cast<float>(std::sqrt(weight) * line_scale / kLineLength * weights.norm);
  };
  return {gain(0.5 * weights.difference), gain(double{0.33f} * weights.contrast_change),
          static_cast<float>(weights.norm)};
}

// Adds, times `gain`, what it would take to bring `candidate` back to about the contrast of
// `reference`. In double, in a form that compilers vectorise where the target has such vectors.
VORN_INLINE Float4 AddContrastChange(Float4 difference, Float4 reference, Float4 candidate,
                                     Float4 gain) {
  constexpr double kLeastKept = 0.55;
  constexpr double kMostGained = 1.05;
  // Flipping everything by the reference's sign leaves only references of at least 0 to handle;
  // the return flips the result back.
  const Float4 sign = SignOfNegative(reference);
  const auto magnitudes = ToLanes(Abs(reference));
  const auto aligned = ToLanes(candidate ^ sign);
  const auto gains = ToLanes(gain);
  auto sums = ToLanes(difference ^ sign);
  for (size_t i = 0; i < kLanes; ++i) {
    const double sample = aligned[i];
    // A reference of 10 allows 5.5 to 10.5. A candidate of 2 adds 3.5 times the gain, 12 adds -1.5
    // times it, and 8 adds nothing.
    const double low = kLeastKept * magnitudes[i];
    const double high = kMostGained * magnitudes[i];
    const double at_least_low = sample > low ? sample : low;
    const double in_range = at_least_low < high ? at_least_low : high;
    sums[i] = static_cast<float>(sums[i] + (in_range - sample) * gains[i]);
  }
  return Load(sums.data()) ^ sign;
}

void ComputeDifferenceRow(const float* reference, const float* candidate, DifferenceGains gains,
                          size_t xsize, float* out) {
  for (size_t x = 0; x < xsize; x += kLanes) {
    const Float4 a = Load(reference + x);
    const Float4 b = Load(candidate + x);
    // With a norm of 1, samples of 10 and 8 give a divisor of 10, so they count a tenth as much as
    // samples near 0.
    const Float4 divisor = gains.norm + 0.5f * (Abs(a) + Abs(b));
    const Float4 plain = (a - b) * DivideByNonZero(gains.difference, divisor);
    Store(AddContrastChange(plain, a, b, DivideByNonZero(gains.contrast_change, divisor)), out + x);
  }
  // The last vector may have reached into the border.
  std::fill_n(out + xsize, kRadius, 0.0f);
}

// The loops over the constant table unroll into plain loads at fixed offsets.
template <const auto& kLines>
void AddLineEnergyRow(const LineWindow rows, size_t xsize, float* accumulator) {
  for (size_t x = 0; x < xsize; x += kLanes) {
    const auto at = [&](int dx, int dy)
                        VORN_INLINE_LAMBDA { return Load(rows[kMetricLineRadius + dy] + x + dx); };
    Float4 energy = 0.0f;
    VORN_UNROLL
    for (const MetricLine& line : kLines) {
      // The centre counts once, so a line of 4 offsets sums 9 samples. If all are d, the square is
      // 81 * d * d; if their signs alternate, it is only d * d.
      Float4 sum = at(0, 0);
      VORN_UNROLL
      for (size_t i = 0; i < line.num_offsets; ++i) {
        const auto [dx, dy] = line.offsets[i];
        sum += at(dx, dy) + at(-dx, -dy);
      }
      energy += line.multiplicity == 1 ? sum * sum : line.multiplicity * (sum * sum);
    }
    Store(Load(accumulator + x) + energy, accumulator + x);
  }
}

}  // namespace

Status AddLineFilterDifference(LineSet lines, const FloatPlane& reference,
                               const FloatPlane& candidate, const LineFilterWeights& weights,
                               FloatPlane* accumulator) {
  VORN_REQUIRE(SameSize(reference, candidate) && SameSize(reference, *accumulator));
  const size_t xsize = reference.xsize();
  const size_t ysize = reference.ysize();
  const DifferenceGains gains = ComputeGains(lines, weights);
  const auto add_energy =
      lines == LineSet::kDense ? AddLineEnergyRow<kDenseLines> : AddLineEnergyRow<kSparseLines>;

  // The differences of the last rows. It starts as the zeros above the plane.
  VORN_TRY_ASSIGN(FloatPlane ring,
                  FloatPlane::Create(reference.memory(), xsize + 2 * kRadius, kWindowRows));
  ZeroFillPlane(&ring);
  // Rows nine apart share a slot. The kRadius zeros to the left of it are never overwritten.
  const auto ring_row = [&](size_t y) { return ring.Row(y % kWindowRows) + kRadius; };

  // The extra rounds feed in zeros from below the plane while the last rows are emitted.
  for (size_t y = 0; y < ysize + kRadius; ++y) {
    if (y < ysize) {
      ComputeDifferenceRow(reference.Row(y), candidate.Row(y), gains, xsize, ring_row(y));
    } else {
      std::fill_n(ring_row(y), xsize, 0.0f);
    }
    if (y < kRadius) continue;
    LineWindow window;
    // Slot y + 1 holds the oldest row, y - 8, which puts row y - 4 in the middle. At y = 4, slots
    // 5 to 8 are still the initial zeros and act as rows -4 to -1.
    for (size_t i = 0; i < kWindowRows; ++i) window[i] = ring_row(y + 1 + i);
    add_energy(window, xsize, accumulator->Row(y - kRadius));
  }
  return Status::Ok();
}

}  // namespace vorn
