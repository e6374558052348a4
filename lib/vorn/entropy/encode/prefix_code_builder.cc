#include "vorn/entropy/encode/prefix_code_builder.h"

#include <algorithm>
#include <array>

#include "vorn/base/integer_math.h"

namespace vorn {
namespace {

// Sets the lengths of a Huffman code for the used `symbols`, of which there are at least two, as if
// none were rarer than `min_count`. Returns the longest length.
uint32_t AssignTreeDepths(Span<const uint32_t> counts, std::vector<uint32_t> symbols,
                          uint32_t min_count, PrefixCode* code) {
  const auto weight = [&](uint32_t symbol) { return std::max(counts[symbol], min_count); };
  std::sort(symbols.begin(), symbols.end(), [&](uint32_t a, uint32_t b) {
    return weight(a) != weight(b) ? weight(a) < weight(b) : a > b;
  });

  struct Node {
    uint64_t weight;
    size_t parent = 0;
    uint32_t depth = 0;
  };
  std::vector<Node> nodes;
  const size_t num_leaves = symbols.size();
  nodes.reserve(2 * num_leaves - 1);
  for (const uint32_t symbol : symbols) nodes.push_back({weight(symbol)});

  // Parents are made in order of weight, so the lightest node heads one of two queues.
  size_t leaf = 0;
  size_t inner = num_leaves;
  const auto adopt_lightest = [&] {
    const bool is_leaf =
        inner == nodes.size() || (leaf < num_leaves && nodes[leaf].weight <= nodes[inner].weight);
    Node& child = nodes[is_leaf ? leaf++ : inner++];
    child.parent = nodes.size();
    return child.weight;
  };
  while (nodes.size() < 2 * num_leaves - 1) {
    const uint64_t first = adopt_lightest();
    nodes.push_back({first + adopt_lightest()});
  }

  for (size_t i = nodes.size() - 1; i-- > 0;) nodes[i].depth = nodes[nodes[i].parent].depth + 1;
  for (size_t i = 0; i < num_leaves; ++i) {
    (*code)[symbols[i]].length = static_cast<uint8_t>(nodes[i].depth);
  }
  return nodes.front().depth;
}

uint16_t ReverseBits(uint32_t bits, uint32_t length) {
  uint32_t reversed = 0;
  for (uint32_t i = 0; i < length; ++i) reversed = reversed << 1 | (bits >> i & 1);
  return static_cast<uint16_t>(reversed);
}

void WriteSimpleCode(const PrefixCode& code, std::vector<uint32_t> symbols, BitSink& sink) {
  for (size_t i = 0; i < symbols.size(); ++i) {
    for (size_t j = i + 1; j < symbols.size(); ++j) {
      if (code[symbols[j]].length < code[symbols[i]].length) std::swap(symbols[i], symbols[j]);
    }
  }
  sink.Write(2, kSimplePrefixCode);
  sink.Write(2, symbols.size() - 1);
  for (const uint32_t symbol : symbols) sink.Write(CeilLog2(code.size()), symbol);
  if (symbols.size() == kMaxSimplePrefixSymbols) sink.Write(1, code[symbols[0]].length == 1);
}

struct CodeLengthToken {
  uint32_t symbol;
  uint32_t extra_bits;
};

// Calls visit(length, count) for each run of equal code lengths.
template <typename Visitor>
void ForEachLengthRun(const PrefixCode& code, const Visitor& visit) {
  for (size_t start = 0, end = 0; start < code.size(); start = end) {
    while (end < code.size() && code[end].length == code[start].length) ++end;
    visit(uint32_t{code[start].length}, static_cast<uint32_t>(end - start));
  }
}

// Whether the runs of zero lengths, or those of other lengths, are long enough to pay for a repeat
// code.
bool RepeatCodePays(const PrefixCode& code, bool of_zeros) {
  constexpr size_t kMaxAlphabetWithoutRepeats = 50;
  if (code.size() <= kMaxAlphabetWithoutRepeats) return false;
  const uint32_t min_run = of_zeros ? kMinLengthRepeat : kMinLengthRepeat + 1;
  size_t lengths_in_runs = 0;
  size_t num_runs = 1;
  ForEachLengthRun(code, [&](uint32_t length, uint32_t count) {
    if ((length == 0) != of_zeros || count < min_run) return;
    lengths_in_runs += count;
    ++num_runs;
  });
  return lengths_in_runs > 2 * num_runs;
}

// Appends `count` more of `length`, which is 0 or the last length that was not.
void AppendRepeats(uint32_t length, uint32_t count, std::vector<CodeLengthToken>* tokens) {
  const uint32_t symbol = length == 0 ? kRepeatZeroLength : kRepeatPreviousLength;
  const uint32_t radix = 1u << RepeatExtraBitCount(symbol);
  // One more than a repeat code can hold is cheaper as a length and a code than as two codes.
  if (count == kMinLengthRepeat + radix) {
    tokens->push_back({length, 0});
    --count;
  }
  if (count < kMinLengthRepeat) {
    tokens->insert(tokens->end(), count, {length, 0});
    return;
  }
  const auto first_digit = static_cast<ptrdiff_t>(tokens->size());
  for (uint32_t rest = count - kMinLengthRepeat + 1; rest > 0; rest = (rest - 1) / radix) {
    tokens->push_back({symbol, (rest - 1) % radix});
  }
  std::reverse(tokens->begin() + first_digit, tokens->end());
}

std::vector<CodeLengthToken> RunLengthCodeDepths(const PrefixCode& code) {
  const bool repeat_zeros = RepeatCodePays(code, /*of_zeros=*/true);
  const bool repeat_others = RepeatCodePays(code, /*of_zeros=*/false);
  std::vector<CodeLengthToken> tokens;
  uint32_t previous = kInitialRepeatedLength;
  ForEachLengthRun(code, [&](uint32_t length, uint32_t count) {
    if (!(length == 0 ? repeat_zeros : repeat_others)) {
      tokens.insert(tokens.end(), count, {length, 0});
    } else if (length == 0 || length == previous) {
      AppendRepeats(length, count, &tokens);
    } else {
      tokens.push_back({length, 0});
      AppendRepeats(length, count - 1, &tokens);
      previous = length;
    }
  });
  return tokens;
}

void WriteCodeLengthCode(const PrefixCode& code, Span<const uint32_t> counts, BitSink& sink) {
  // A symbol that is alone takes no bits but is announced with length 1. That leaves room in the
  // code space, so the reader goes on to the last entry.
  std::array<uint32_t, kNumCodeLengthSymbols> lengths;
  bool is_alone = true;
  for (size_t i = 0; i < lengths.size(); ++i) {
    const size_t symbol = kCodeLengthOrder[i];
    lengths[i] = std::max<uint32_t>(code[symbol].length, counts[symbol] != 0);
    if (code[symbol].length != 0) is_alone = false;
  }
  size_t end = lengths.size();
  while (!is_alone && lengths[end - 1] == 0) --end;

  const size_t skip = lengths[0] != 0 || lengths[1] != 0 ? 0 : lengths[2] != 0 ? 2 : 3;
  sink.Write(2, skip);
  for (size_t i = skip; i < end; ++i) {
    sink.Write(kCodeLengthLengthCodes[lengths[i]].length, kCodeLengthLengthCodes[lengths[i]].bits);
  }
}

void WriteComplexCode(const PrefixCode& code, BitSink& sink) {
  const std::vector<CodeLengthToken> tokens = RunLengthCodeDepths(code);
  std::array<uint32_t, kNumCodeLengthSymbols> counts{};
  for (const CodeLengthToken& token : tokens) ++counts[token.symbol];
  const PrefixCode length_code = BuildPrefixCode(counts, kMaxCodeLengthCodeLength);

  WriteCodeLengthCode(length_code, counts, sink);
  for (const CodeLengthToken& token : tokens) {
    sink.Write(length_code[token.symbol].length, length_code[token.symbol].bits);
    if (token.symbol >= kRepeatPreviousLength) {
      sink.Write(RepeatExtraBitCount(token.symbol), token.extra_bits);
    }
  }
}

}  // namespace

void CanonicalCodesFromDepths(Span<CodeWord> code) {
  std::array<uint32_t, kMaxPrefixCodeLength + 1> count_of_length{};
  for (const CodeWord& word : code) ++count_of_length[word.length];
  std::array<uint32_t, kMaxPrefixCodeLength + 1> next{};
  for (size_t length = 2; length < next.size(); ++length) {
    next[length] = (next[length - 1] + count_of_length[length - 1]) << 1;
  }
  for (CodeWord& word : code) word.bits = ReverseBits(next[word.length]++, word.length);
}

PrefixCode BuildPrefixCode(Span<const uint32_t> counts, uint32_t max_length) {
  PrefixCode code(counts.size(), CodeWord{0, 0});
  std::vector<uint32_t> used;
  for (uint32_t symbol = 0; symbol < counts.size(); ++symbol) {
    if (counts[symbol] != 0) used.push_back(symbol);
  }
  if (used.size() < 2) return code;

  // Raising the rarest counts flattens the tree.
  uint32_t min_count = 0;
  while (AssignTreeDepths(counts, used, min_count, &code) > max_length) {
    min_count = 2 * min_count + 1;
  }
  CanonicalCodesFromDepths(code);
  return code;
}

void WritePrefixCode(const PrefixCode& code, BitSink& sink) {
  if (code.size() == 1) return;
  std::vector<uint32_t> used;
  for (uint32_t symbol = 0; symbol < code.size(); ++symbol) {
    if (code[symbol].length != 0 || symbol + 1 == code.size()) used.push_back(symbol);
  }
  if (used.size() <= kMaxSimplePrefixSymbols) return WriteSimpleCode(code, used, sink);
  WriteComplexCode(code, sink);
}

}  // namespace vorn
