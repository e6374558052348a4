// Finds the palette entry, explicit or implicit, that best stands in for a colour.

#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "vorn/base/span.h"
#include "vorn/modular/modular_image.h"
#include "vorn/modular/palette_entries.h"

namespace vorn {

// A squared distance that weighs the channels as the eye does. Both have three components or more.
float ColourCost(Span<const float> color, Span<const float> target);

struct PaletteMatch {
  int32_t index = 0;
  // The distance from the target plus a penalty for the bits that this kind of entry takes.
  float cost = std::numeric_limits<float>::infinity();
};

class PaletteMatcher {
 public:
  // `palette` outlives the matcher, and starts with `num_deltas` delta entries.
  PaletteMatcher(const ModularChannel& palette, size_t num_deltas, int bit_depth);

  // Replaces `best`, and returns true, if an entry has a lower cost.
  bool Improve(Span<const float> target, Span<const int64_t> prediction, PaletteMatch* best);

  bool IsDelta(int32_t index) const { return index < num_deltas_; }

  // Component `k` of what the decoder makes of an index.
  int32_t Sample(int32_t index, size_t k, int64_t prediction) const {
    return static_cast<int32_t>(components_[k].GetPaletteValue(index) +
                                (IsDelta(index) ? prediction : 0));
  }

 private:
  float Penalty(int32_t index) const;
  int32_t NearestInSmallCube(Span<const float> target) const;
  int32_t NearestInLargeCube(Span<const float> target) const;
  int32_t NearestSample(float value) const;

  std::vector<PaletteComponent> components_;
  int32_t palette_size_;
  int32_t num_deltas_;
  int bit_depth_;
  int32_t max_sample_;
  // Brings the distance to the scale of the penalties.
  float distance_scale_;
  std::vector<float> candidate_;
};

}  // namespace vorn
