// Decodes the short values of one prefix-coded histogram, symbol and extra bits together, in a
// single table read. It pays for itself when thousands of values in a row use that histogram.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vorn/entropy/decode/entropy_code.h"

namespace vorn {

class ShortValueTable {
 public:
  // The table is indexed by this many bits of the stream.
  static constexpr uint32_t kBits = 11;
  static constexpr size_t kSize = size_t{1} << kBits;

  struct alignas(4) Entry {
    // Not so for longer or larger values, and for the start of a copy.
    bool IsValue() const { return length <= kBits; }

    uint8_t length = kBits + 1;
    uint16_t value = 0;
  };

  // `code` has prefix codes.
  ShortValueTable(const EntropyCode& code, size_t histogram);

  size_t histogram() const { return histogram_; }
  Entry operator[](size_t bits) const { return entries_[bits]; }

 private:
  size_t histogram_;
  std::array<Entry, kSize> entries_;
};

}  // namespace vorn
