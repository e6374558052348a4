// The decoding table of a small prefix code that the format fixes, built at compile time.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/bit_reader.h"
#include "vorn/entropy/prefix_code_syntax.h"

namespace vorn {

template <size_t kMaxLength>
class FixedCodeTable {
 public:
  // `words`, by symbol, fill the code space.
  template <size_t kNumSymbols>
  constexpr explicit FixedCodeTable(const CodeWord (&words)[kNumSymbols]) {
    for (uint8_t symbol = 0; symbol < kNumSymbols; ++symbol) {
      const CodeWord word = words[symbol];
      for (size_t i = word.bits; i < kSize; i += size_t{1} << word.length) {
        entries_[i] = {word.length, symbol};
      }
    }
  }

  uint32_t Read(BitReader& reader) const {
    const Entry entry = entries_[reader.PeekBits(kMaxLength)];
    reader.SkipHeldBits(entry.length);
    return entry.symbol;
  }

 private:
  static constexpr size_t kSize = size_t{1} << kMaxLength;

  struct Entry {
    uint8_t length;
    uint8_t symbol;
  };
  Entry entries_[kSize] = {};
};

}  // namespace vorn
