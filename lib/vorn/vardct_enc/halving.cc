/*
 * Each channel is split into its even and odd columns, filtered down with a 12x12 kernel, and
 * clamped to its 2x2 source pixels plus a slack taken from RingingMask. The refined variant then
 * repeats a correction: it upsamples the small plane as the decoder would, takes the difference
 * from the original, spreads that back through the transposed upsampling, and adds it.
 * HalvingRefiner holds the buffers for this, sized once by Init and reused for the three channels,
 * which must therefore have equal sizes. Edge pixels are repeated where a filter reaches outside,
 * except in the transpose, which needs zeros there.
 */
#include "vorn/vardct_enc/halving.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "vorn/base/integer_math.h"
#include "vorn/base/plane_ops.h"
#include "vorn/base/simd.h"
#include "vorn/headers/frame_sizes.h"
#include "vorn/headers/upsampling_weights.h"

namespace vorn {
namespace {

// The top-left quadrant of the 12x12 sharpening kernel, which is mirrored about both axes.
constexpr ptrdiff_t kSharpeningTaps = 12;
// These 36 values add up to about 0.25, so the full kernel adds up to 1 and flat areas keep their
// level.
constexpr float kSharpeningQuadrant[6][6] = {
    {-0.000314256991f, -0.000314256991f, -0.000897597056f, -0.000562751491f, -0.000176807269f,
     0.00186462735f},
    {-0.000314256991f, -0.00152794283f, -0.000121760531f, 0.000191123996f, 0.0101931859f,
     0.0586375184f},
    {-0.000897597056f, -0.000121760531f, 0.000946363667f, 0.0071135778f, 0.000437956827f,
     -0.000372823823f},
    {-0.000562751491f, 0.000191123996f, 0.0071135778f, 0.0445926227f, 0.000222278875f,
     -0.162864476f},
    {-0.000176807269f, 0.0101931859f, 0.000437956827f, 0.000222278875f, -0.000913092517f,
     -0.017071696f},
    {0.00186462735f, 0.0586375184f, -0.000372823823f, -0.162864476f, -0.017071696f, 0.414660096f},
};

constexpr ptrdiff_t kUpsamplingRadius = 2;
constexpr int kRefinementRounds = 3;

float SharpeningWeight(ptrdiff_t row, ptrdiff_t column) {
  const auto fold = [](ptrdiff_t i) { return std::min(i, kSharpeningTaps - 1 - i); };
  return kSharpeningQuadrant[fold(row)][fold(column)];
}

// The weight of the low-resolution sample at (dx, dy) from the one under a high-resolution pixel.
// The default weights are the upper triangle of the symmetric kernel for even columns and rows; odd
// ones mirror it.
constexpr float UpsamplingWeight(size_t x_parity, size_t y_parity, ptrdiff_t dx, ptrdiff_t dy) {
  constexpr ptrdiff_t kDim = 2 * kUpsamplingRadius + 1;
  const ptrdiff_t i = kUpsamplingRadius + (x_parity ? -dx : dx);
  const ptrdiff_t j = kUpsamplingRadius + (y_parity ? -dy : dy);
  const ptrdiff_t row = std::min(i, j);
  // Row r of the packed triangle starts at its diagonal, so the 15 weights lie at 0-4, 5-8, 9-11,
  // 12-13 and 14. For (dx, dy) = (0, 1) and even parities, i is 2 and j is 3, giving 10 - 3 + 3 =
  // 10; an odd y makes j 1 and gives 5 - 1 + 2 = 6.
  return kDefaultUpsampling2Weights[row * kDim - row * (row + 1) / 2 + std::max(i, j)];
}

size_t ClampIndex(ptrdiff_t i, size_t size) {
  return static_cast<size_t>(std::clamp<ptrdiff_t>(i, 0, static_cast<ptrdiff_t>(size) - 1));
}

// A plane whose rows can be indexed a little beyond both ends.
class MarginPlane {
 public:
  // The widest reach is that of SharpenRow, whose taps go from 3 samples before to 3 after; the
  // upsampling needs 2.
  static constexpr ptrdiff_t kMargin = 3;

  Status Allocate(const VornMemoryManager* memory, size_t xsize, size_t ysize) {
    // The extra kLanes let a vector load begin near the end of a row and still stay inside it.
    VORN_TRY_ASSIGN(plane_, FloatPlane::Create(memory, xsize + 2 * kMargin + kLanes, ysize));
    ZeroFillPlane(&plane_);
    xsize_ = xsize;
    return Status::Ok();
  }

  // Takes every `step`-th column from `first` on, repeating the edge columns in the margins.
  void FillFrom(const FloatPlane& from, ptrdiff_t first, ptrdiff_t step) {
    for (size_t y = 0; y < ysize(); ++y) {
      for (ptrdiff_t x = -kMargin; x < static_cast<ptrdiff_t>(xsize_) + kMargin; ++x) {
        // In a plane 5 wide, phase 1 gets columns 1, 3 and, as there is no column 5, column 4.
        Row(y)[x] = from.Row(y)[ClampIndex(first + x * step, from.xsize())];
      }
    }
  }

  size_t xsize() const { return xsize_; }
  size_t ysize() const { return plane_.ysize(); }
  float* Row(size_t y) { return plane_.Row(y) + kMargin; }
  const float* Row(size_t y) const { return plane_.Row(y) + kMargin; }
  const float* ClampedRow(ptrdiff_t y) const { return Row(ClampIndex(y, ysize())); }

 private:
  FloatPlane plane_;
  size_t xsize_ = 0;
};

// A high-resolution plane as its even and its odd columns, so that each filter tap reads
// consecutive samples for consecutive low-resolution pixels.
using ColumnPhases = std::array<MarginPlane, 2>;

ValueOrStatus<ColumnPhases> CreateColumnPhases(const FloatPlane& like) {
  ColumnPhases phases;
  for (MarginPlane& phase : phases) {
    VORN_TRY(phase.Allocate(like.memory(), DivCeil(like.xsize(), 2), like.ysize()));
  }
  return phases;
}

ValueOrStatus<ColumnPhases> SplitColumns(const FloatPlane& plane) {
  VORN_TRY_ASSIGN(ColumnPhases phases, CreateColumnPhases(plane));
  phases[0].FillFrom(plane, 0, 2);
  phases[1].FillFrom(plane, 1, 2);
  return phases;
}

// How far each halved pixel may overshoot: the second smallest step to a neighbour in the
// box-halved plane, which is large in texture but not along an edge.
ValueOrStatus<FloatPlane> RingingMask(const FloatPlane& plane) {
  VORN_TRY_ASSIGN(const FloatPlane box, DownsamplePlane(plane, 2));
  VORN_TRY_ASSIGN(FloatPlane mask, FloatPlane::Create(box.memory(), box.xsize(), box.ysize()));
  for (size_t y = 0; y < box.ysize(); ++y) {
    // Neighbours outside the plane are replaced by the pixel itself, a step of 0. Corners have two
    // of these, so their mask is 0.
    const float* above = box.Row(y > 0 ? y - 1 : y);
    const float* row = box.Row(y);
    const float* below = box.Row(std::min(y + 1, box.ysize() - 1));
    for (size_t x = 0; x < box.xsize(); ++x) {
      const float left = std::abs(row[x] - row[x > 0 ? x - 1 : x]);
      const float right = std::abs(row[x] - row[std::min(x + 1, box.xsize() - 1)]);
      const float up = std::abs(row[x] - above[x]);
      const float down = std::abs(row[x] - below[x]);
      // Both terms are needed for the second smallest: steps of 1, 5, 2 and 7 (left, right, up,
      // down) give min(2, 5) = 2, and 1, 2, 5 and 7 give min(5, 2) = 2.
      mask.Row(y)[x] = std::min(std::max(std::min(left, right), std::min(up, down)),
                                std::min(std::max(left, right), std::max(up, down)));
    }
  }
  return mask;
}

void AddScaledRow(const float* in, float weight, size_t xsize, float* sums) {
  for (size_t x = 0; x < xsize; x += kLanes) {
    Store(Load(sums + x) + Load(in + x) * weight, sums + x);
  }
}

void SharpenRow(const ColumnPhases& high, ptrdiff_t y, float* out) {
  const size_t xsize = high[0].xsize();
  // AddScaledRow adds whole vectors, so the part up to the next multiple of kLanes must be cleared
  // as well.
  std::fill_n(out, RoundUpTo(xsize, kLanes), 0.0f);
  for (ptrdiff_t j = 0; j < kSharpeningTaps; ++j) {
    // Tap 5 reads phase 0 at x and tap 6 reads phase 1 at x, the centre pair; tap 0 reads phase 1
    // at x - 3, which is column 2x - 5.
    for (ptrdiff_t i = 0; i < kSharpeningTaps; ++i) {
      // Tap i reads column 2x + i - 5.
      const float* in = high[(i + 1) % 2].ClampedRow(2 * y + j - 5) + (i + 1) / 2 - 3;
      AddScaledRow(in, SharpeningWeight(j, i), xsize, out);
    }
  }
}

void ClampRowToItsBoxes(const ColumnPhases& high, ptrdiff_t y, const float* slack, float* row) {
  const float* corners[] = {high[0].ClampedRow(2 * y), high[1].ClampedRow(2 * y),
                            high[0].ClampedRow(2 * y + 1), high[1].ClampedRow(2 * y + 1)};
  for (size_t x = 0; x < high[0].xsize(); ++x) {
    const auto [low, top] =
        std::minmax({corners[0][x], corners[1][x], corners[2][x], corners[3][x]});
    // With sources from 0.2 to 0.5 and a slack of 0.1, a result of 0.75 is cut to 0.6.
    row[x] = std::min(std::max(row[x], low - slack[x]), top + slack[x]);
  }
}

ValueOrStatus<FloatPlane> HalvePlaneSharpening(const ColumnPhases& high, const FloatPlane& mask) {
  VORN_TRY_ASSIGN(FloatPlane low, FloatPlane::Create(mask.memory(), mask.xsize() + kBlockDim,
                                                     mask.ysize() + kBlockDim));
  VORN_TRY(low.SetSize(mask.xsize(), mask.ysize()));
  for (size_t y = 0; y < low.ysize(); ++y) {
    SharpenRow(high, y, low.Row(y));
    ClampRowToItsBoxes(high, y, mask.Row(y), low.Row(y));
  }
  return low;
}

// What the decoder's upsampling of `low` misses of `original`, in the two rows over row `y`.
void SubtractUpsampledRows(const ColumnPhases& original, const MarginPlane& low, size_t y,
                           ColumnPhases* residual) {
  // With an odd height, the last low row covers a single high row: for 5 rows and y = 2, 5 - 4 =
  // 1.
  const size_t num_rows = std::min<size_t>(2, original[0].ysize() - 2 * y);
  for (size_t x = 0; x < low.xsize(); x += kLanes) {
    Float4 sums[2][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};
    Float4 lowest = Load(low.Row(y) + x);
    Float4 highest = lowest;
    VORN_UNROLL
    for (ptrdiff_t dy = -kUpsamplingRadius; dy <= kUpsamplingRadius; ++dy) {
      const float* row = low.ClampedRow(static_cast<ptrdiff_t>(y) + dy) + x;
      VORN_UNROLL
      for (ptrdiff_t dx = -kUpsamplingRadius; dx <= kUpsamplingRadius; ++dx) {
        const Float4 sample = Load(row + dx);
        lowest = AtMost(sample, lowest);
        highest = AtLeast(sample, highest);
        VORN_UNROLL
        for (size_t i = 0; i < 4; ++i) {
          sums[i / 2][i % 2] += sample * UpsamplingWeight(i % 2, i / 2, dx, dy);
        }
      }
    }
    for (size_t row = 0; row < num_rows; ++row) {
      for (size_t phase = 0; phase < 2; ++phase) {
        const Float4 upsampled = Clamp(sums[row][phase], lowest, highest);
        Store(Load(original[phase].Row(2 * y + row) + x) - upsampled,
              (*residual)[phase].Row(2 * y + row) + x);
      }
    }
  }
}

// Zeroes what lies right of a high-resolution plane `xsize` wide.
void ClearRightMargin(size_t xsize, ColumnPhases* phases) {
  for (size_t phase = 0; phase < 2; ++phase) {
    MarginPlane& plane = (*phases)[phase];
    for (size_t y = 0; y < plane.ysize(); ++y) {
      // For a width of 5 the phases hold 3 and 2 real columns. Past those, SubtractUpsampledRows
      // has left differences against repeated pixels, which UpsampleTransposeRow would count as
      // errors. The left margin of the residual is not written after Allocate, so it stays zero.
      std::fill(plane.Row(y) + (xsize + 1 - phase) / 2,
                plane.Row(y) + plane.xsize() + MarginPlane::kMargin, 0.0f);
    }
  }
}

// Row `y` of the transpose of the (unclamped) upsampling. The margins of `high` hold zeros.
void UpsampleTransposeRow(const ColumnPhases& high, size_t y, float* VORN_RESTRICT out) {
  const size_t xsize = high[0].xsize();
  std::fill_n(out, xsize, 0.0f);
  // Low row y feeds high rows 2(y - 2) to 2(y + 2) + 1, cut to the plane. The inner minimum keeps
  // the unsigned difference from wrapping when y is 0 or 1.
  const size_t first_row = 2 * (y - std::min<size_t>(y, kUpsamplingRadius));
  const size_t end_row = std::min<size_t>(2 * (y + kUpsamplingRadius + 1), high[0].ysize());
  for (size_t row = first_row; row < end_row; ++row) {
    const ptrdiff_t dy = static_cast<ptrdiff_t>(y) - static_cast<ptrdiff_t>(row / 2);
    for (ptrdiff_t dx = kUpsamplingRadius; dx >= -kUpsamplingRadius; --dx) {
      for (size_t phase = 0; phase < 2; ++phase) {
        const double weight = UpsamplingWeight(phase, row % 2, dx, dy);
        // Pixel x - dx was upsampled using low sample x with this weight, so it gives its error
        // back with the same weight.
        const float* in = high[phase].Row(row) - dx;
        for (size_t x = 0; x < xsize; ++x) out[x] = static_cast<float>(out[x] + weight * in[x]);
      }
    }
  }
}

// Keeps each pixel near the range of the 3x3 pixels around it in `initial`.
void ClampRinging(const MarginPlane& initial, const FloatPlane& mask, FloatPlane* plane) {
  for (size_t y = 0; y < plane->ysize(); ++y) {
    for (size_t x = 0; x < plane->xsize(); x += kLanes) {
      Float4 lowest = Load(initial.Row(y) + x);
      Float4 highest = lowest;
      for (ptrdiff_t dy = -1; dy <= 1; ++dy) {
        const float* row = initial.ClampedRow(static_cast<ptrdiff_t>(y) + dy) + x;
        for (ptrdiff_t dx = -1; dx <= 1; ++dx) {
          lowest = AtMost(Load(row + dx), lowest);
          highest = AtLeast(Load(row + dx), highest);
        }
      }
      // Twice the slack of the first clamp: a range of 0.2 to 0.5 with a mask of 0.05 allows 0.1
      // to 0.6.
      const Float4 slack = Load(mask.Row(y) + x) * 2.0f;
      float* const at = plane->Row(y) + x;
      Store(Clamp(Load(at), lowest - slack, highest + slack), at);
    }
  }
}

// Improves halved planes of one size by feeding the error of their upsampling back into them.
class HalvingRefiner {
 public:
  Status Init(const FloatPlane& like) {
    high_xsize_ = like.xsize();
    VORN_TRY_ASSIGN(residual_, CreateColumnPhases(like));
    const size_t xsize = residual_[0].xsize();
    const size_t ysize = DivCeil(like.ysize(), 2);
    VORN_TRY(initial_.Allocate(like.memory(), xsize, ysize));
    VORN_TRY(current_.Allocate(like.memory(), xsize, ysize));
    VORN_TRY_ASSIGN(correction_, FloatPlane::Create(like.memory(), xsize, 1));
    VORN_TRY_ASSIGN(total_weights_, FloatPlane::Create(like.memory(), xsize, ysize));

    // Transposing a plane of ones adds up each low pixel's weights. The residual planes are
    // borrowed for it, before Correct puts them to use.
    for (MarginPlane& phase : residual_) {
      for (size_t y = 0; y < phase.ysize(); ++y) std::fill_n(phase.Row(y), xsize, 1.0f);
    }
    ClearRightMargin(high_xsize_, &residual_);
    for (size_t y = 0; y < ysize; ++y) UpsampleTransposeRow(residual_, y, total_weights_.Row(y));
    return Status::Ok();
  }

  void Refine(const ColumnPhases& original, const FloatPlane& mask, FloatPlane* low) {
    // Kept unchanged through the rounds, because the final clamp measures against the sharpened
    // result, not the corrected one.
    initial_.FillFrom(*low, 0, 1);
    for (int round = 0; round < kRefinementRounds; ++round) Correct(original, low);
    ClampRinging(initial_, mask, low);
  }

 private:
  void Correct(const ColumnPhases& original, FloatPlane* low) {
    // A copy gives all residuals the same starting point and provides the margins; `low` changes
    // only after the last residual is taken.
    current_.FillFrom(*low, 0, 1);
    for (size_t y = 0; y < low->ysize(); ++y) {
      SubtractUpsampledRows(original, current_, y, &residual_);
    }
    ClearRightMargin(high_xsize_, &residual_);
    float* const correction = correction_.Row(0);
    for (size_t y = 0; y < low->ysize(); ++y) {
      UpsampleTransposeRow(residual_, y, correction);
      const float* weights = total_weights_.Row(y);
      // Dividing turns the sum into a weighted mean: if every residual were 0.1, each pixel would
      // rise by 0.1, at the edges too.
      for (size_t x = 0; x < low->xsize(); ++x) low->Row(y)[x] += correction[x] / weights[x];
    }
  }

  size_t high_xsize_ = 0;
  ColumnPhases residual_;
  MarginPlane initial_;
  MarginPlane current_;
  FloatPlane correction_;
  // How much each low-resolution pixel contributes to the upsampled plane; less at the edges.
  FloatPlane total_weights_;
};

Status HalveImage(HalvingRefiner* refiner, FloatImage* image) {
  // The result is gathered apart, so a failure in any channel leaves `image` as it was.
  FloatImage halved;
  for (size_t c = 0; c < 3; ++c) {
    VORN_TRY_ASSIGN(const ColumnPhases original, SplitColumns((*image)[c]));
    VORN_TRY_ASSIGN(const FloatPlane mask, RingingMask((*image)[c]));
    VORN_TRY_ASSIGN(halved[c], HalvePlaneSharpening(original, mask));
    if (refiner != nullptr) refiner->Refine(original, mask, &halved[c]);
  }
  *image = std::move(halved);
  return Status::Ok();
}

}  // namespace

Status HalveImageSimple(FloatImage* image) { return HalveImage(nullptr, image); }

Status HalveImageRefined(FloatImage* image) {
  HalvingRefiner refiner;
  VORN_TRY(refiner.Init((*image)[0]));
  return HalveImage(&refiner, image);
}

}  // namespace vorn
