// Chooses and orders the explicit colours of a palette over several channels.

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "vorn/base/managed_vector.h"
#include "vorn/base/span.h"
#include "vorn/modular/encode/color_table.h"
#include "vorn/modular/modular_image.h"

namespace vorn {

class PaletteColors {
 public:
  // Every colour of `channels`, explicit unless an implicit entry has it and it is rare. Gives
  // nothing if more than `max_colors` have no implicit entry.
  static ValueOrStatus<std::optional<PaletteColors>> OfAllPixels(
      const VornMemoryManager* memory, Span<const ModularChannel> channels, int bit_depth,
      size_t max_colors);

  // Only the colours that fill a good part of the image with flat areas.
  static ValueOrStatus<PaletteColors> OfFlatAreas(const VornMemoryManager* memory,
                                                  Span<const ModularChannel> channels);

  size_t num_explicit() const { return explicit_ids_.size(); }

  // Whether the colours of all pixels amount to one palette entry.
  bool IsTrivial() const { return is_trivial_; }

  // Common colours from bright to dark, then rare ones from dark to bright, so that neighbouring
  // pixels tend to get neighbouring indices.
  void SortByBrightness();

  // The meta channel: `deltas`, with their components side by side, and then the explicit colours.
  ValueOrStatus<ModularChannel> MakePaletteChannel(Span<const int32_t> deltas = {}) const;

  // After OfAllPixels. Overwrites the first channel with the indices of a palette without deltas.
  Status ReplaceByIndices(Span<ModularChannel> channels) const;

 private:
  PaletteColors(const VornMemoryManager* memory, size_t num_components)
      : table_(memory, num_components), implicit_positions_(memory), explicit_ids_(memory) {}

  Status AddImplicitColors(int bit_depth);

  // The colours of the two cubes come first.
  ColorTable table_;
  // For each of those, how far after the explicit entries its implicit entry lies.
  ManagedVector<int32_t> implicit_positions_;
  // In the order of the palette.
  ManagedVector<uint32_t> explicit_ids_;
  bool is_trivial_ = false;
};

}  // namespace vorn
