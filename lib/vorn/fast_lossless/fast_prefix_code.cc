/*
 * Turns one channel's token counts into a prefix code in two levels, and writes that code's
 * description. The raw tokens and one joint symbol for all run lengths get their lengths first,
 * the run lengths then divide the joint symbol's share, and canonical words are assigned over both
 * together. One length-limited optimiser serves both levels and also the small code in which
 * WriteFastPrefixCode sends the lengths. Its codes are complete, which the writer depends on when
 * it drops trailing zeros.
 */
#include "vorn/fast_lossless/fast_prefix_code.h"

#include <algorithm>
#include <iterator>
#include <numeric>

#include "vorn/base/managed_array.h"
#include "vorn/entropy/encode/prefix_code_builder.h"

namespace vorn {
namespace {

// The raw symbols, and after the last one in use a joint symbol for all run lengths.
using FirstLevelLimits = std::array<LengthLimits, kNumResidualTokens + 1>;

// The limits set apart at 11, 16, 17 and 19 are for the joint symbol: 8-bit colour has 11 raw
// tokens, so its joint symbol is number 11. At 10 bits it leaves 5 of the 15 that a code word may
// have to the run lengths. No raw token exceeds 8 bits, on which the literal bounds in
// FastPrefixCode rest.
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
  return static_cast<size_t>(std::rend(array) -
                             std::find_if(std::rbegin(array), std::rend(array), used));
}

using LengthCode = std::array<CodeWord, kNumCodeLengthSymbols>;

// The code in which the code's lengths are written.
Status BuildLengthCode(const FastPrefixCode& code, LengthCode* length_code) {
  // More than its three uses, which only makes its word shorter.
  constexpr uint64_t kRepeatZeroWeight = 67;
  std::array<uint64_t, kNumCodeLengthSymbols> counts{};
  counts[kRepeatZeroLength] = kRepeatZeroWeight;
  for (const BitPattern& symbol : code.raw) ++counts[symbol.length];
  // Zeros after the last run length are counted though they are not written. Counts only steer the
  // result; what matters is that each length in use has one.
  for (const BitPattern& symbol : code.lz77) ++counts[symbol.length];
  std::array<LengthLimits, kNumCodeLengthSymbols> limits;
  limits.fill({1, kMaxCodeLengthCodeLength});
  VORN_TRY(ComputeLimitedCodeLengths(counts, limits, *length_code));
  CanonicalCodesFromDepths(*length_code);
  return Status::Ok();
}

// Sets the lengths of the raw symbols, and returns that of the joint symbol.
ValueOrStatus<uint8_t> ChooseRawLengths(const FastTokenCounts& counts, SampleDepthClass depth_class,
                                        Span<CodeWord> raw) {
  const size_t joint = TrimmedSize(counts.raw, [](uint64_t count) { return count != 0; });
  std::array<uint64_t, kNumResidualTokens + 1> first_counts{};
  std::copy(counts.raw.begin(), counts.raw.end(), first_counts.begin());
  first_counts[joint] = std::accumulate(counts.lz77.begin(), counts.lz77.end(), uint64_t{0});
  std::array<CodeWord, kNumResidualTokens + 1> first_level{};
  VORN_TRY(ComputeLimitedCodeLengths(first_counts, LimitsOf(depth_class), first_level));
  std::copy_n(first_level.begin(), joint, raw.begin());
  return first_level[joint].length;
}

// The run lengths share the joint symbol's part of the code space.
Status ChooseRunLengths(const FastTokenCounts& counts, uint8_t joint_length, Span<CodeWord> runs) {
  std::array<LengthLimits, kNumLzLengthTokens> limits;
  limits.fill({1, static_cast<uint8_t>(kMaxPrefixCodeLength - joint_length)});
  VORN_TRY(ComputeLimitedCodeLengths(counts.lz77, limits, runs));
  for (CodeWord& word : runs) {
    // Scaled down by 2^joint_length, a complete code fills the joint symbol's share exactly: under
    // a joint symbol of 4 bits, a run of 3 bits gets 7. Zero still means unused.
    if (word.length != 0) word.length = static_cast<uint8_t>(word.length + joint_length);
  }
  return Status::Ok();
}

}  // namespace

// Dynamic programming over the Kraft sum: cost(k, u) is the least that the first k symbols cost
// when they take up exactly u units of the code space.
Status ComputeLimitedCodeLengths(Span<const uint64_t> counts, Span<const LengthLimits> limits,
                                 Span<CodeWord> code) {
  // Half the maximum, so that adding a symbol's bits does not wrap round and pass for a cheap
  // code.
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
      // With a longest length of 10 the space is 1024 units, and a symbol of 3 bits takes 128.
      const size_t units = space >> length;
      const uint64_t bits = counts[k] * length;
      for (size_t u = units; u <= space; ++u) {
        after[u] = std::min(after[u], before[u - units] + bits);
      }
    }
  }
  // Fails if no lengths within the limits fill the space exactly, as with a single symbol of at
  // least one bit.
  VORN_REQUIRE(cost(counts.size())[space] < kUnreachable);

  // Walks back along the cheapest path. Counts 5, 3, 1 with limits 1 to 2 cost 13 in all: the last
  // symbol gets 2 bits as 11 + 2 = 13, the middle one 2 as 5 + 6 = 11, and the first 1. The loop
  // tests the units against `used` first, to keep the index from wrapping below zero.
  size_t used = space;
  for (size_t k = counts.size(); k-- > 0;) {
    code[k].length = 0;
    if (counts[k] == 0) continue;
    uint32_t length = limits[k].min;
    while (space >> length > used ||
           cost(k + 1)[used] != cost(k)[used - (space >> length)] + counts[k] * length) {
      ++length;
    }
    code[k].length = static_cast<uint8_t>(length);
    used -= space >> length;
  }
  return Status::Ok();
}

Status BuildFastPrefixCode(const FastTokenCounts& counts, SampleDepthClass depth_class,
                           FastPrefixCode* code) {
  std::array<CodeWord, kNumResidualTokens + kNumLzLengthTokens> alphabet{};
  const Span<CodeWord> raw = Span<CodeWord>(alphabet).first(kNumResidualTokens);
  const Span<CodeWord> runs = Span<CodeWord>(alphabet).subspan(kNumResidualTokens);
  VORN_TRY_ASSIGN(const uint8_t joint_length, ChooseRawLengths(counts, depth_class, raw));
  VORN_TRY(ChooseRunLengths(counts, joint_length, runs));
  // In the written alphabet the runs are symbols 224 to 256, but the gap behind the raw tokens has
  // no lengths, so packing both side by side gives the same canonical words.
  CanonicalCodesFromDepths(alphabet);

  const auto widen = [](CodeWord word) { return BitPattern{word.bits, word.length}; };
  std::transform(raw.begin(), raw.end(), code->raw.begin(), widen);
  std::transform(runs.begin(), runs.end(), code->lz77.begin(), widen);
  for (uint32_t zigzag = 0; zigzag < code->literals.size(); ++zigzag) {
    code->literals[zigzag] = code->Literal(zigzag);
  }
  return Status::Ok();
}

Status WriteFastPrefixCode(const FastPrefixCode& code, BitWriter* writer) {
  // Covers the worst case: 2 + 18 * 4 bits for the length code, 55 symbols of at most 5 bits, and
  // 9 extra bits make 358.
  constexpr size_t kMaxBits = 512;

  LengthCode length_code{};
  VORN_TRY(BuildLengthCode(code, &length_code));
  const size_t num_listed = TrimmedSize(
      kCodeLengthOrder, [&](uint8_t symbol) { return length_code[symbol].length != 0; });
  const size_t num_runs = TrimmedSize(code.lz77, [](BitPattern run) { return run.length != 0; });

  const auto write = [writer](CodeWord word) { writer->Write(word.length, word.bits); };
  return writer->WriteWithBudget(kMaxBits, [&] {
    writer->Write(2, 0);  // No entries of the order are skipped.
    for (size_t i = 0; i < num_listed; ++i) {
      write(kCodeLengthLengthCodes[length_code[kCodeLengthOrder[i]].length]);
    }
    for (const BitPattern& symbol : code.raw) write(length_code[symbol.length]);
    // Consecutive repeats multiply: these three skip the 205 symbols up to the first run length.
    for (uint32_t extra : {2, 0, 2}) {
      // The first repeat stands for 3 + extra zeros, and one that follows n zeros raises them to 8
      // * (n - 2) + 3 + extra: 5, then 27, then 205.
      write(length_code[kRepeatZeroLength]);
      writer->Write(RepeatExtraBitCount(kRepeatZeroLength), extra);
    }
    // A decoder stops once the lengths fill the code space, which happens at the last run length
    // in use.
    for (size_t i = 0; i < num_runs; ++i) write(length_code[code.lz77[i].length]);
    return Status::Ok();
  });
}

}  // namespace vorn
