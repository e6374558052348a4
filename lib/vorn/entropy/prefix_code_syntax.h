// What the reader and the writer of prefix codes agree on. The syntax is that of RFC 7932.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vorn/base/span.h"

namespace vorn {

// `bits` is in stream order: its lowest bit comes first.
struct CodeWord {
  uint8_t length;
  uint16_t bits;
};

inline constexpr uint32_t kMaxPrefixCodeLength = 15;
inline constexpr uint32_t kPrefixLogAlphabetSize = 15;
inline constexpr uint32_t kMaxPrefixAlphabetSize = 1 << kPrefixLogAlphabetSize;

// The value of a code's first two bits that announces a plain list of its symbols. Any other value
// is the number of leading entries of kCodeLengthOrder that are left out.
inline constexpr uint32_t kSimplePrefixCode = 1;
inline constexpr size_t kMaxSimplePrefixSymbols = 4;

// The code lengths are themselves prefix-coded, with two more symbols for runs.
inline constexpr uint32_t kRepeatPreviousLength = 16;
inline constexpr uint32_t kRepeatZeroLength = 17;
inline constexpr size_t kNumCodeLengthSymbols = 18;
inline constexpr uint32_t kMaxCodeLengthCodeLength = 5;
inline constexpr uint32_t kMinLengthRepeat = 3;
inline constexpr uint8_t kInitialRepeatedLength = 8;

constexpr uint32_t RepeatExtraBitCount(uint32_t symbol) {
  return symbol == kRepeatPreviousLength ? 2 : 3;
}

inline constexpr uint8_t kCodeLengthOrder[kNumCodeLengthSymbols] = {
    1, 2, 3, 4, 0, 5, 17, 6, 16, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// The fixed code for the lengths of the code-length code.
inline constexpr CodeWord kCodeLengthLengthCodes[kMaxCodeLengthCodeLength + 1] = {
    {2, 0}, {4, 7}, {3, 3}, {2, 2}, {2, 1}, {4, 15}};

}  // namespace vorn
