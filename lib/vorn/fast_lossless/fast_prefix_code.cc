#include "vorn/fast_lossless/fast_prefix_code.h"

#include <algorithm>
#include <numeric>

#include "vorn/base/managed_array.h"

namespace vorn {
namespace {

constexpr uint8_t kMaxCodeLength = 15;

// The raw symbols, and after the last one in use a joint symbol for all run lengths.
using FirstLevelLimits = std::array<LengthLimits, kNumResidualTokens + 1>;

FirstLevelLimits LimitsOf(SampleDepthClass depth_class) {
  FirstLevelLimits limits;
  limits.fill({1, 7});
  switch (depth_class) {
    case SampleDepthClass::kDepth8OrLess:
      limits[11] = {1, 10};
      break;
    case SampleDepthClass::kDepth9To13:
      limits.fill({1, 8});
      limits[16] = {1, 10};
      break;
    case SampleDepthClass::kDepth14:
      limits[15] = limits[16] = {8, 8};
      limits[17] = {7, 10};
      break;
    case SampleDepthClass::kDepth15To16:
      std::fill(limits.begin() + 13, limits.begin() + 19, LengthLimits{8, 8});
      limits[19] = {7, 10};
      break;
  }
  return limits;
}

// The number of elements up to the last one for which `used` holds.
template <typename Array, typename Used>
size_t TrimmedSize(const Array& array, Used used) {
  return static_cast<size_t>(std::find_if(array.rbegin(), array.rend(), used).base() -
                             array.begin());
}

uint32_t ReverseBits(uint32_t bits, uint32_t length) {
  uint32_t reversed = 0;
  for (uint32_t i = 0; i < length; ++i) reversed |= (bits >> i & 1) << (length - 1 - i);
  return reversed;
}

constexpr size_t kNumLengthSymbols = 18;
constexpr size_t kRepeatZero = 17;
using LengthCode = std::array<BitPattern, kNumLengthSymbols>;

// The code in which the code's lengths are written.
Status BuildLengthCode(const FastPrefixCode& code, LengthCode* length_code) {
  std::array<uint64_t, kNumLengthSymbols> counts{};
  counts[kRepeatZero] = 67;
  for (const BitPattern& symbol : code.raw) ++counts[symbol.length];
  for (const BitPattern& symbol : code.lz77) ++counts[symbol.length];
  std::array<LengthLimits, kNumLengthSymbols> limits;
  limits.fill({1, 5});
  VORN_TRY(ComputeLimitedCodeLengths(counts, limits, *length_code));
  AssignCanonicalCodes({}, *length_code);
  return Status::Ok();
}

}  // namespace

// Dynamic programming over the Kraft sum: cost(k, u) is the least that the first k symbols cost
// when they take up exactly u units of the code space.
Status ComputeLimitedCodeLengths(Span<const uint64_t> counts, Span<const LengthLimits> limits,
                                 Span<BitPattern> code) {
  constexpr uint64_t kUnreachable = UINT64_MAX / 2;
  uint32_t longest = 0;
  for (size_t k = 0; k < counts.size(); ++k) {
    if (counts[k] != 0) longest = std::max<uint32_t>(longest, limits[k].max);
  }
  const size_t space = size_t{1} << longest;
  VORN_TRY_ASSIGN(auto table,
                  ManagedArray<uint64_t>::CreateFilled(
                      DefaultMemoryManager(), (counts.size() + 1) * (space + 1), kUnreachable));
  const auto cost = [&](size_t k) { return table.data() + k * (space + 1); };

  cost(0)[0] = 0;
  for (size_t k = 0; k < counts.size(); ++k) {
    const uint64_t* before = cost(k);
    uint64_t* after = cost(k + 1);
    if (counts[k] == 0) {
      std::copy_n(before, space + 1, after);
      continue;
    }
    for (uint32_t length = limits[k].min; length <= limits[k].max; ++length) {
      const size_t units = space >> length;
      const uint64_t bits = counts[k] * length;
      for (size_t u = units; u <= space; ++u)
        after[u] = std::min(after[u], before[u - units] + bits);
    }
  }
  VORN_REQUIRE(cost(counts.size())[space] < kUnreachable);

  size_t used = space;
  for (size_t k = counts.size(); k-- > 0;) {
    code[k].length = 0;
    if (counts[k] == 0) continue;
    uint32_t length = limits[k].min;
    while (space >> length > used ||
           cost(k + 1)[used] != cost(k)[used - (space >> length)] + counts[k] * length) {
      ++length;
    }
    code[k].length = length;
    used -= space >> length;
  }
  return Status::Ok();
}

void AssignCanonicalCodes(Span<BitPattern> first, Span<BitPattern> second) {
  uint32_t next = 0;
  for (uint32_t length = 1; length <= kMaxCodeLength; ++length, next *= 2) {
    for (Span<BitPattern> run : {first, second}) {
      for (BitPattern& symbol : run) {
        if (symbol.length == length) symbol.bits = ReverseBits(next++, length);
      }
    }
  }
}

Status BuildFastPrefixCode(const FastTokenCounts& counts, SampleDepthClass depth_class,
                           FastPrefixCode* code) {
  const size_t num_raw = TrimmedSize(counts.raw, [](uint64_t count) { return count != 0; });
  std::array<uint64_t, kNumResidualTokens + 1> first_counts{};
  std::copy(counts.raw.begin(), counts.raw.end(), first_counts.begin());
  first_counts[num_raw] = std::accumulate(counts.lz77.begin(), counts.lz77.end(), uint64_t{0});
  std::array<BitPattern, kNumResidualTokens + 1> first_level;
  VORN_TRY(ComputeLimitedCodeLengths(first_counts, LimitsOf(depth_class), first_level));
  code->raw = {};
  std::copy_n(first_level.begin(), num_raw, code->raw.begin());

  // The run lengths share the joint symbol's part of the code space.
  const uint32_t joint_length = first_level[num_raw].length;
  std::array<LengthLimits, kNumLzLengthTokens> run_limits;
  run_limits.fill({1, static_cast<uint8_t>(kMaxCodeLength - joint_length)});
  code->lz77 = {};
  VORN_TRY(ComputeLimitedCodeLengths(counts.lz77, run_limits, code->lz77));
  for (BitPattern& symbol : code->lz77) {
    if (symbol.length != 0) symbol.length += joint_length;
  }

  AssignCanonicalCodes(code->raw, code->lz77);
  for (uint32_t zigzag = 0; zigzag < code->literals.size(); ++zigzag) {
    code->literals[zigzag] = code->Literal(zigzag);
  }
  return Status::Ok();
}

Status WriteFastPrefixCode(const FastPrefixCode& code, BitWriter* writer) {
  constexpr std::array<uint8_t, kNumLengthSymbols> kOrder = {1, 2, 3, 4,  0,  5,  17, 6,  16,
                                                             7, 8, 9, 10, 11, 12, 13, 14, 15};
  constexpr BitPattern kFixedCode[] = {{0, 2}, {7, 4}, {3, 3}, {2, 2}, {1, 2}, {15, 4}};
  constexpr size_t kMaxBits = 512;

  LengthCode length_code;
  VORN_TRY(BuildLengthCode(code, &length_code));
  const size_t num_listed =
      TrimmedSize(kOrder, [&](uint8_t symbol) { return length_code[symbol].length != 0; });
  const size_t num_runs = TrimmedSize(code.lz77, [](BitPattern run) { return run.length != 0; });

  const auto write = [writer](BitPattern pattern) { writer->Write(pattern.length, pattern.bits); };
  return writer->WriteWithBudget(kMaxBits, [&] {
    writer->Write(2, 0);  // No entries of the order are skipped.
    for (size_t i = 0; i < num_listed; ++i) write(kFixedCode[length_code[kOrder[i]].length]);
    for (const BitPattern& symbol : code.raw) write(length_code[symbol.length]);
    // Consecutive repeats multiply: these three skip the 205 symbols up to the first run length.
    for (uint32_t extra : {2, 0, 2}) write(length_code[kRepeatZero].Then({extra, 3}));
    for (size_t i = 0; i < num_runs; ++i) write(length_code[code.lz77[i].length]);
    return Status::Ok();
  });
}

}  // namespace vorn
