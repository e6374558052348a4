/*
 * Finds the palette index that suits a target colour best, where each candidate costs a penalty
 * for its kind plus a scaled ColourCost. Improve tries the deltas and explicit colours one by one,
 * but only one entry from each implicit cube, found by rounding. It starts from the best match so
 * far, so that several targets for one pixel can compete.
 */
#include "vorn/modular/encode/palette_matcher.h"

#include <algorithm>
#include <cmath>

namespace vorn {

float ColourCost(Span<const float> color, Span<const float> target) {
  constexpr float kWeights[3] = {3, 5, 2};
  constexpr float kDominantBonuses[3] = {1.15f, 1.15f, 1.12f};
  constexpr float kLumaWeights[3] = {3, 5, 1};
  constexpr float kFurtherWeight = 2;

  // A channel counts for more where it is well above the mean of the three.
  const float dominant =
      0.40333334f * (color[0] + color[1] + color[2] + target[0] + target[1] + target[2]);
  float distance = 0;
  float color_luma = 0;
  float target_luma = 0;
  for (size_t k = 0; k < color.size(); ++k) {
    float weight = k < 3 ? kWeights[k] : kFurtherWeight;
    const float level = color[k] + target[k];
    if (k < 3 && dominant <= level) {
      weight += kDominantBonuses[k];
      // `dominant` is 1.21 times the mean level. The third channel has a weight of 2.62 from there
      // up to about 1.48 times the mean, and of 3.12 beyond.
      if (k == 2 && 1.22f * dominant > level) weight -= 0.5f;
    }
    const float difference = color[k] - target[k];
    distance += difference * difference * weight * weight;
    const float luma_weight = k < 3 ? kLumaWeights[k] : 1;
    color_luma += color[k] * luma_weight;
    target_luma += target[k] * luma_weight;
  }
  // The second term punishes errors that point the same way. Differences of 5, -3 and 0 cancel in
  // it, as 3 * 5 equals 5 * 3.
  return 4 * distance + (color_luma - target_luma) * (color_luma - target_luma);
}

// ColourCost is quadratic, so its scale falls by 4 with each bit beyond 8: 32 at 8 bits, 2 at 10.
// The penalties can then stay the same.
PaletteMatcher::PaletteMatcher(const ModularChannel& palette, size_t num_deltas, int bit_depth)
    : palette_size_(static_cast<int32_t>(palette.width)),
      num_deltas_(static_cast<int32_t>(num_deltas)),
      bit_depth_(bit_depth),
      max_sample_((1 << bit_depth) - 1),
      distance_scale_(std::ldexp(32.0f, -std::max(0, 2 * bit_depth - 16))),
      candidate_(palette.height) {
  VORN_ASSERT(bit_depth <= kMaxImplicitPaletteBitDepth);
  for (size_t k = 0; k < palette.height; ++k) components_.emplace_back(palette, k, bit_depth);
}

bool PaletteMatcher::Improve(Span<const float> target, Span<const int64_t> prediction,
                             PaletteMatch* best) {
  bool improved = false;
  const auto consider = [&](int32_t index) {
    const float penalty = Penalty(index);
    // ColourCost is not negative, so such an entry cannot win.
    if (penalty >= best->cost) return;
    for (size_t k = 0; k < candidate_.size(); ++k) {
      candidate_[k] = static_cast<float>(Sample(index, k, prediction[k]));
    }
    const float cost = penalty + ColourCost(candidate_, target) * distance_scale_;
    if (cost < best->cost) {
      *best = {index, cost};
      improved = true;
    }
  };
  for (int32_t index = -kImplicitDeltaCount; index < palette_size_; ++index) consider(index);
  consider(palette_size_ + NearestInSmallCube(target));
  consider(palette_size_ + kSmallCubeSize + NearestInLargeCube(target));
  return improved;
}

float PaletteMatcher::Penalty(int32_t index) const {
  constexpr int32_t kZeroDeltaIndex = -1;
  constexpr float kZeroDelta = -124;
  constexpr float kPerImplicitDelta = 2;
  constexpr float kExplicitDelta = 250;
  constexpr float kExplicitColor = 150;
  constexpr float kSmallCube = 70;
  constexpr float kLargeCube = 256;

  if (index == kZeroDeltaIndex) return kZeroDelta;
  if (index < 0) return kPerImplicitDelta * static_cast<float>(-index);
  if (index < num_deltas_) return kExplicitDelta;
  if (index < palette_size_) return kExplicitColor;
  return index < palette_size_ + kSmallCubeSize ? kSmallCube : kLargeCube;
}

// Diffused errors can push a target out of the sample range.
int32_t PaletteMatcher::NearestSample(float value) const {
  return static_cast<int32_t>(
      std::lround(std::clamp(value, 0.0f, static_cast<float>(max_sample_))));
}

// Each component gives a digit from 0 to 3, the first one the lowest. At 8 bits the offset is 32:
// 100 gives (4 * 68 + 128) / 255 = 1, and 255 would give 4 without the limit.
int32_t PaletteMatcher::NearestInSmallCube(Span<const float> target) const {
  const int32_t offset = 1 << std::max(bit_depth_ - 3, 0);
  int32_t position = 0;
  for (size_t k = kImplicitPaletteComponents; k-- > 0;) {
    const int32_t sample = std::max(0, NearestSample(target[k]) - offset);
    position = 4 * position + std::min(3, (4 * sample + (max_sample_ + 1) / 2) / max_sample_);
  }
  return position;
}

// Here the digits go up to 4 and there is no offset: at 8 bits, 100 gives (400 + 128) / 255 = 2.
// The limit matters at 1 bit, where a sample of 1 would give 5.
int32_t PaletteMatcher::NearestInLargeCube(Span<const float> target) const {
  int32_t position = 0;
  for (size_t k = kImplicitPaletteComponents; k-- > 0;) {
    const int32_t sample = NearestSample(target[k]);
    position = 5 * position + std::min(4, (4 * sample + (max_sample_ + 1) / 2) / max_sample_);
  }
  return position;
}

}  // namespace vorn
