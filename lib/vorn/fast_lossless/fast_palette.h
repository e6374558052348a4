// Finds out, in one pass over a hash table, whether an 8-bit image has few enough colours to be
// coded as palette indices.

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "vorn/base/managed_array.h"
#include "vorn/base/status.h"
#include "vorn/fast_lossless/sample_layout.h"

namespace vorn {

// A pixel's bytes, channel c in bits 8c and up.
using PackedColour = uint32_t;

class FastPalette {
 public:
  static constexpr size_t kMaxEntries = 512;

  // Entry 0 is colour zero, used or not; the others are ordered by brightness.
  const std::vector<PackedColour>& entries() const { return entries_; }

  // All of the row's pixels are in the palette.
  void LookUpRow(const uint8_t* pixels, size_t count, int16_t* indices) const;

 private:
  friend class PaletteDetector;

  size_t channel_count_ = 0;
  std::vector<PackedColour> entries_;
  ManagedArray<int16_t> palette_index_;  // By hash.
};

class PaletteDetector {
 public:
  static ValueOrStatus<PaletteDetector> Create(size_t channel_count);

  void Scan(const PixelRows& pixels);

  // Collisions are not resolved: two colours with one hash rule the palette out, which ends the
  // scan of a photograph within its first rows.
  bool HasCollision() const { return collision_; }

  // The palette of all that was scanned, if it is worth having.
  ValueOrStatus<std::optional<FastPalette>> Finish() const;

 private:
  size_t channel_count_ = 0;
  ManagedArray<PackedColour> slots_;  // Colour zero doubles as the mark of an empty one.
  bool collision_ = false;
};

}  // namespace vorn
