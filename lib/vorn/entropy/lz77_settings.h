// The header record that says whether and how a stream copies earlier values.

#pragma once

#include <cstdint>

#include "vorn/entropy/hybrid_uint.h"
#include "vorn/headers/fields.h"

namespace vorn {

// No copy reaches further back than this many values.
inline constexpr uint32_t kLz77WindowSize = 1 << 20;

struct Lz77Settings : FieldBundle {
  static constexpr uint32_t kDefaultMinSymbol = 224;
  static constexpr uint32_t kDefaultMinLength = 3;

  // What `length_params` is coded for, whatever the alphabet of the code.
  static constexpr uint32_t kLengthLogAlphabetSize = 8;

  Status AcceptVisitor(FieldVisitor& visitor) override;

  bool enabled = false;
  // The first symbol that starts a copy.
  uint32_t min_symbol = kDefaultMinSymbol;
  // Added to every coded length.
  uint32_t min_length = kDefaultMinLength;
  // Follows the record in the stream when LZ77 is enabled.
  HybridUintParams length_params{0, 0, 0};
};

}  // namespace vorn
