/*
 * Reads a histogram in one of three forms, chosen by up to two leading bits: one or two symbols,
 * equal shares, or the general list. The general form takes two passes, as all log counts precede
 * the mantissas: ReadLogCounts collects them and picks the omitted position, then
 * ReadGeneralCounts reads the mantissas and derives the omitted count from the rest.
 */
#include "vorn/entropy/decode/ans_histogram.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "vorn/entropy/ans_histogram_syntax.h"
#include "vorn/entropy/decode/fixed_code_table.h"

namespace vorn {
namespace {

using Counts = std::vector<uint32_t>;

// The result lies between 0 and 255. Exponent 3 and then bits of value 5 give 8 + 5 = 13.
uint32_t ReadSmallUint8(BitReader& reader) {
  if (!reader.ReadBool()) return 0;
  const uint32_t exponent = reader.ReadBits32(3);
  return (1u << exponent) + reader.ReadBits32(exponent);
}

ValueOrStatus<Counts> ReadOneOrTwoSymbols(BitReader& reader) {
  const bool has_two = reader.ReadBool();
  const uint32_t first = ReadSmallUint8(reader);
  const uint32_t second = has_two ? ReadSmallUint8(reader) : first;
  VORN_REQUIRE(!has_two || first != second);
  Counts counts(std::max(first, second) + 1);
  if (has_two) counts[first] = reader.ReadBits32(kAnsLogTotal);
  // For one symbol, counts[first] is still 0 here, so the symbol gets all of kAnsTotal.
  counts[second] = kAnsTotal - counts[first];
  return counts;
}

Counts ReadFlatCounts(BitReader& reader) {
  Counts counts(ReadSmallUint8(reader) + 1);
  FillUniformHistogram(counts);
  return counts;
}

uint32_t ReadShift(BitReader& reader) {
  uint32_t bits = 0;
  while (bits < kMaxShiftPrefixLength && reader.ReadBool()) ++bits;
  // Yields 0 to 14, so the caller still has to check the limit. Two ones, a zero and then the
  // value 1 give 4 + 1 - 1 = 4.
  return (1u << bits) + reader.ReadBits32(bits) - 1;
}

struct LogCounts {
  // Every position inside a run has kCountRunCode.
  std::vector<uint32_t> codes;
  // The first with the largest log count.
  std::optional<size_t> omitted_position;
};

LogCounts ReadLogCounts(BitReader& reader) {
  static constexpr FixedCodeTable<kMaxLogCountCodeLength> kTable(kLogCountCodes);
  LogCounts result;
  auto& [codes, omitted] = result;
  codes.resize(ReadSmallUint8(reader) + kMinGeneralHistogramLength, kCountRunCode);
  for (size_t i = 0; i < codes.size();) {
    codes[i] = kTable.Read(reader);
    if (codes[i] == kCountRunCode) {
      // The positions skipped already hold kCountRunCode from the resize. A run that goes past the
      // end is cut off there.
      i += ReadSmallUint8(reader) + kMinCountRun;
    } else {
      if (!omitted || codes[i] > codes[*omitted]) omitted = i;
      ++i;
    }
  }
  return result;
}

uint32_t ReadCount(uint32_t log_count, uint32_t shift, BitReader& reader) {
  if (log_count == 0) return 0;
  const uint32_t bits = CountMantissaBits(log_count, shift);
  // Log count 5 with shift 5 sends one mantissa bit, so the count is 16 or 24.
  return ((1u << bits) + reader.ReadBits32(bits)) << (log_count - 1 - bits);
}

ValueOrStatus<Counts> ReadGeneralCounts(BitReader& reader) {
  constexpr uint32_t kMaxShift = kAnsLogTotal + 1;
  const uint32_t shift = ReadShift(reader);
  VORN_REQUIRE(shift <= kMaxShift);
  const auto [codes, omitted] = ReadLogCounts(reader);
  VORN_REQUIRE(omitted.has_value());

  // A run at the start, or right after the omitted position, repeats 0.
  Counts counts(codes.size());
  for (size_t i = 0; i < counts.size(); ++i) {
    if (codes[i] == kCountRunCode) {
      if (i > 0) counts[i] = counts[i - 1];
    } else if (i != *omitted) {
      counts[i] = ReadCount(codes[i], shift, reader);
    }
  }
  const uint32_t total = std::accumulate(counts.begin(), counts.end(), 0u);
  // Leaves at least 1 for the omitted count.
  VORN_REQUIRE(total < kAnsTotal);
  counts[*omitted] = kAnsTotal - total;
  return counts;
}

}  // namespace

ValueOrStatus<Counts> ReadAnsCounts(BitReader& reader) {
  if (reader.ReadBool()) return ReadOneOrTwoSymbols(reader);
  if (reader.ReadBool()) return ReadFlatCounts(reader);
  return ReadGeneralCounts(reader);
}

}  // namespace vorn
