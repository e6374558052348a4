/*
 * Finds small dots by their contrast in luma and keeps those that a Gaussian fits. DetectDots
 * turns the luma plane into an energy plane, from which FindDotCandidates takes connected
 * components, drops the large ones and scores the others against their surroundings. The best
 * candidates go to FitsGaussianDot, and those that pass become patches holding the detail above
 * the smoothed image. Components are erased from a copy of the energy while the scores are read
 * from the untouched plane, so the two must stay separate.
 */
#include "vorn/analysis/dot_search.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "vorn/analysis/dot_fit.h"
#include "vorn/analysis/separable_convolution.h"
#include "vorn/base/plane_ops.h"
#include "vorn/base/simd.h"

namespace vorn {
namespace {

// Energies at which a component starts, and at which a neighbour joins it.
constexpr double kStartEnergy = 0.04;
// Lower than the starting energy, so that the faint rim of a dot joins it, while a faint pixel
// alone starts nothing.
constexpr double kGrowthEnergy = 0.02;
constexpr size_t kMaxComponentPixels = 1000;
constexpr size_t kMaxDotDim = 4;

// A dot must stand out, in standard deviations, from this many pixels around it.
constexpr float kMinScore = 12.0f;
// A box of 4x4 away from the edges gives a window of 12x12, so 128 pixels to compare with its 16.
constexpr size_t kScoreMargin = 4;
constexpr size_t kMaxDots = 100;

// Weights by distance from the centre. Counting the last two on both sides, they sum to 1, so flat
// areas keep their value.
constexpr std::array<float, 3> kCoarseBlur = {0.222338f, 0.210431f, 0.1784f};
constexpr std::array<float, 3> kFineBlur = {0.558311f, 0.210395f, 0.010449f};

constexpr int kDotNeighbourOffsets[8][2] = {{1, -1}, {1, 0},   {1, 1},  {0, -1},
                                            {0, 1},  {-1, -1}, {-1, 1}, {-1, 0}};

struct DotCandidate {
  Rect box;
  PixelPosition peak;
  float score;
};

ValueOrStatus<FloatPlane> Blur(const FloatPlane& plane, const std::array<float, 3>& weights,
                               RunnerHandle runner) {
  VORN_TRY_ASSIGN(FloatPlane out, FloatPlane::Create(plane.memory(), plane.xsize(), plane.ysize()));
  VORN_TRY(Convolve5x5Separable(plane, {weights, weights}, runner, &out));
  return out;
}

// The plane without its dots.
ValueOrStatus<FloatPlane> Smooth(const FloatPlane& plane, RunnerHandle runner) {
  // Two passes of five taps reach four pixels each way, enough to spread a small dot thinly over
  // its surroundings.
  VORN_TRY_ASSIGN(const FloatPlane once, Blur(plane, kCoarseBlur, runner));
  return Blur(once, kCoarseBlur, runner);
}

ValueOrStatus<FloatPlane> ComputeDotEnergy(const FloatPlane& luma, const FloatPlane& smooth,
                                           RunnerHandle runner) {
  VORN_TRY_ASSIGN(FloatPlane energy, Blur(luma, kFineBlur, runner));
  VORN_TRY(RunParallel(runner, energy.ysize(), NoopThreadInit, [&](uint32_t y, size_t) {
    float* row = energy.Row(y);
    for (size_t x = 0; x < energy.xsize(); x += kLanes) {
      // The square makes dark and bright dots count alike: a detail of 0.1 or -0.1 gives 0.1. The
      // light blur in `energy` is overwritten in place, and each task touches only its own row.
      const Float4 detail = Load(row + x) - Load(smooth.Row(y) + x);
      Store(detail * detail * 10.0f, row + x);
    }
  }));
  return energy;
}

// Zeroes the component that `start` belongs to and gives its bounding box, or an empty one if it
// was too large to follow.
ValueOrStatus<Rect> TakeComponent(PixelPosition start, FloatPlane* energy,
                                  ManagedVector<PixelPosition>* stack) {
  // A pixel is zeroed before it is pushed, here and below. It therefore enters the stack at most
  // once, which bounds the loop.
  energy->Row(start.y)[start.x] = 0.0f;
  stack->Clear();
  VORN_TRY(stack->PushBack(start));
  Rect box = {start.x, start.y, 1, 1};
  for (size_t count = 1; !stack->empty(); ++count) {
    // Reached at the 1001st pixel. What was pushed so far stays erased, but unvisited pixels keep
    // their energy, so the scan can start another component in the remainder.
    if (count > kMaxComponentPixels) return Rect();
    const PixelPosition pixel = stack->back();
    stack->PopBack();
    box = box.Including(pixel.x, pixel.y);
    for (const auto& [dx, dy] : kDotNeighbourOffsets) {
      // Stepping off the left or the top wraps to a large value.
      const PixelPosition next = {pixel.x + dx, pixel.y + dy};
      if (next.x >= energy->xsize() || next.y >= energy->ysize()) continue;
      float& value = energy->Row(next.y)[next.x];
      // Written as a negation so that NaN does not join either.
      if (!(value > kGrowthEnergy)) continue;
      value = 0.0f;
      VORN_TRY(stack->PushBack(next));
    }
  }
  return box;
}

struct Moments {
  void Add(float value) {
    count += 1.0f;
    sum += value;
    sum_of_squares += value * value;
  }
  float Mean() const { return sum / count; }
  float Variance() const { return sum_of_squares / count - Mean() * Mean(); }

  float count = 0.0f;
  float sum = 0.0f;
  float sum_of_squares = 0.0f;
};

// `energy` must be the untouched plane, because TakeComponent has already zeroed these pixels in
// the copy.
DotCandidate ScoreComponent(const FloatPlane& energy, const Rect& box) {
  const Rect window = box.Grown(kScoreMargin).ClippedTo(energy.xsize(), energy.ysize());
  DotCandidate candidate = {box, {}, 0.0f};
  float peak_energy = 0.0f;
  Moments inside;
  Moments outside;
  for (size_t y = window.y0; y < window.y1(); ++y) {
    for (size_t x = window.x0; x < window.x1(); ++x) {
      const float value = energy.Row(y)[x];
      // The peak is sought in the margin as well as in the box. Of equal values the first in row
      // order wins.
      if (value > peak_energy) {
        peak_energy = value;
        candidate.peak = PixelPosition::At(x, y);
      }
      (box.Including(x, y) == box ? inside : outside).Add(value);
    }
  }
  // With means of 0.5 inside and 0.02 outside, and an outside variance of 0.0009, the score is
  // 0.48 / 0.03 = 16, which passes the limit of 12.
  candidate.score = (inside.Mean() - outside.Mean()) / std::sqrt(outside.Variance());
  return candidate;
}

ValueOrStatus<ManagedVector<DotCandidate>> FindDotCandidates(const FloatPlane& energy) {
  VORN_TRY_ASSIGN(FloatPlane remaining, Clone(energy));
  ManagedVector<DotCandidate> candidates(energy.memory());
  ManagedVector<PixelPosition> stack(energy.memory());
  for (size_t y = 0; y < remaining.ysize(); ++y) {
    for (size_t x = 0; x < remaining.xsize(); ++x) {
      if (!(remaining.Row(y)[x] > kStartEnergy)) continue;
      VORN_TRY_ASSIGN(const Rect box, TakeComponent(PixelPosition::At(x, y), &remaining, &stack));
      if (box.empty() || box.xsize > kMaxDotDim || box.ysize > kMaxDotDim) continue;
      const DotCandidate candidate = ScoreComponent(energy, box);
      // The score is NaN when the surroundings have no variance, and must then stay out of the
      // sort.
      if (candidate.score >= kMinScore) VORN_TRY(candidates.PushBack(candidate));
    }
  }
  // Up to 100 candidates keep the order of the scan. Beyond that the highest scores survive, and
  // the stable sort keeps scan order between equal ones.
  if (candidates.size() > kMaxDots) {
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const DotCandidate& a, const DotCandidate& b) { return a.score > b.score; });
    candidates.Truncate(kMaxDots);
  }
  return candidates;
}

}  // namespace

ValueOrStatus<PatchCandidates> DetectDots(const FloatImage& xyb, size_t xsize, size_t ysize,
                                          RunnerHandle runner) {
  FloatImage smooth;
  VORN_TRY_ASSIGN(smooth[1], Smooth(xyb[1], runner));
  VORN_TRY_ASSIGN(FloatPlane energy, ComputeDotEnergy(xyb[1], smooth[1], runner));
  // Narrowed only after blurring, so the blurs ran over the full planes.
  VORN_TRY(energy.SetSize(xsize, ysize));
  VORN_TRY_ASSIGN(const ManagedVector<DotCandidate> candidates, FindDotCandidates(energy));

  PatchCandidates dots(xyb.memory());
  // Luma alone decides whether there are candidates, so an image without them is spared the four
  // blurs of the other channels.
  if (candidates.empty()) return dots;
  VORN_TRY_ASSIGN(smooth[0], Smooth(xyb[0], runner));
  VORN_TRY_ASSIGN(smooth[2], Smooth(xyb[2], runner));
  const DetailImage image = {xyb, smooth, xsize, ysize};
  for (const DotCandidate& candidate : candidates) {
    // An error from the fit ends the whole search, whereas false merely skips this candidate.
    VORN_TRY_ASSIGN(const bool fits, FitsGaussianDot(image, candidate.box, candidate.peak));
    if (!fits) continue;
    const auto detail = [&](size_t c, size_t x, size_t y) { return image.Detail(c, x, y); };
    VORN_TRY_ASSIGN(PatchCandidate dot,
                    PatchCandidate::Create(xyb.memory(), candidate.box, detail));
    VORN_TRY(dots.PushBack(std::move(dot)));
  }
  return dots;
}

}  // namespace vorn
