// What a palette index stands for. Beyond its explicit entries every palette has implicit ones: two
// colour cubes above them, and a cycle of small deltas at the negative indices.

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "vorn/base/compiler.h"
#include "vorn/modular/modular_image.h"

namespace vorn {

// Further components of an implicit entry are 0.
inline constexpr size_t kImplicitPaletteComponents = 3;
inline constexpr int32_t kImplicitDeltaCount = 143;
inline constexpr int32_t kSmallCubeSize = 4 * 4 * 4;
inline constexpr int32_t kLargeCubeSize = 5 * 5 * 5;
// Implicit entries do not scale beyond this depth.
inline constexpr int kMaxImplicitPaletteBitDepth = 24;

// `index` is negative, or at least `palette_size`.
int32_t ImplicitPaletteValue(int32_t index, size_t component, int32_t palette_size, int bit_depth);

// One component of all entries of a palette.
class PaletteComponent {
 public:
  // Row k of `palette` holds component k of the explicit entries.
  PaletteComponent(const ModularChannel& palette, size_t component, int bit_depth)
      : entries_(palette.empty() ? nullptr : palette.Row(component)),
        size_(static_cast<uint32_t>(palette.width)),
        component_(component),
        bit_depth_(bit_depth) {}

  VORN_INLINE int32_t GetPaletteValue(int32_t index) const {
    if (VORN_LIKELY(static_cast<uint32_t>(index) < size_)) return entries_[index];
    return ImplicitPaletteValue(index, component_, static_cast<int32_t>(size_), bit_depth_);
  }

 private:
  const int32_t* entries_;
  uint32_t size_;
  size_t component_;
  int bit_depth_;
};

}  // namespace vorn
