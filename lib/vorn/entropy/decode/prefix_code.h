// Reads a prefix code, and decodes symbols with its two-level table.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/bit_reader.h"
#include "vorn/base/managed_vector.h"
#include "vorn/base/status.h"

namespace vorn {

// The root table is indexed by this many bits of the stream.
inline constexpr uint32_t kPrefixRootBits = 8;

// A root entry whose length exceeds the root bits is a link: the excess is the number of bits that
// index a second-level table, and `value` the distance from the entry to that table. Lengths there
// leave out the root bits.
struct alignas(4) PrefixTableEntry {
  uint8_t length;
  uint16_t value;
};

// Appends the code's decoding table to `tables`. An alphabet of one symbol takes no bits.
Status ReadPrefixCode(size_t alphabet_size, BitReader& reader,
                      ManagedVector<PrefixTableEntry>* tables);

// Takes up to 15 of the bits that `reader` holds.
VORN_INLINE uint32_t ReadPrefixSymbol(const PrefixTableEntry* table, BitReader& reader) {
  const PrefixTableEntry* entry = table + reader.PeekHeldBits(kPrefixRootBits);
  if (VORN_UNLIKELY(entry->length > kPrefixRootBits)) {
    reader.SkipHeldBits(kPrefixRootBits);
    entry += entry->value + reader.PeekHeldBits(entry->length - kPrefixRootBits);
  }
  reader.SkipHeldBits(entry->length);
  return entry->value;
}

}  // namespace vorn
