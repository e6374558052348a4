// What the reader and the writer of ANS histograms agree on.
//
// In the general form each count is sent as its log count (its bit width) and then the leading bits
// of its mantissa. One count is omitted: it is whatever the others leave of the total.

#pragma once

#include <algorithm>
#include <cstdint>

#include "vorn/entropy/ans_alias_table.h"
#include "vorn/entropy/prefix_code_syntax.h"

namespace vorn {

// Stands in place of a log count, and repeats the previous count at least kMinCountRun times.
inline constexpr uint32_t kCountRunCode = kAnsLogTotal + 1;
inline constexpr uint32_t kMinCountRun = 4;

inline constexpr uint32_t kMaxLogCountCodeLength = 7;
inline constexpr CodeWord kLogCountCodes[kCountRunCode + 1] = {
    {5, 17}, {4, 11}, {4, 15}, {4, 3}, {4, 9},  {4, 7}, {3, 4},
    {3, 2},  {3, 5},  {3, 6},  {3, 0}, {6, 33}, {7, 1}, {7, 65}};

// The general form lists at least this many counts.
inline constexpr uint32_t kMinGeneralHistogramLength = 3;

// The shift is preceded by its size in unary, which has no stop bit at this length.
inline constexpr uint32_t kMaxShiftPrefixLength = 3;

// How many mantissa bits are sent for a positive log count: more for larger counts and shifts.
constexpr uint32_t CountMantissaBits(uint32_t log_count, uint32_t shift) {
  const uint32_t withheld = (kAnsLogTotal + 1 - log_count) / 2;
  return shift > withheld ? std::min(shift - withheld, log_count - 1) : 0;
}

}  // namespace vorn
