/*
 * Reads a complete entropy code: LZ77 settings, the map from contexts to histograms, then the
 * histograms as prefix codes or ANS counts. ReadEntropyCode drives this in stream order, and later
 * steps use what earlier ones left in the EntropyCode. A context map may itself be entropy coded,
 * so ReadEntropyCode can reach itself again through ReadContextMap and ReadEntropyCodedMap. As
 * histograms are read, TrackValueBits records how wide the decoded values can get.
 */
#include "vorn/entropy/decode/entropy_code.h"

#include <algorithm>
#include <bitset>

#include "vorn/entropy/decode/ans_histogram.h"
#include "vorn/entropy/decode/symbol_reader.h"
#include "vorn/entropy/prefix_code_syntax.h"

namespace vorn {
namespace {

ValueOrStatus<HybridUintParams> ReadHybridUintParams(uint32_t log_alphabet_size,
                                                     BitReader& reader) {
  const uint32_t exponent = reader.ReadBits32(BitWidth(log_alphabet_size));
  // A split at the full alphabet size leaves no tokens above it, so the two fields that shape such
  // tokens are not in the stream.
  if (exponent == log_alphabet_size) return HybridUintParams(exponent, 0, 0);
  const uint32_t msb = reader.ReadBits32(BitWidth(exponent));
  // Checked before `exponent - msb` is formed, which would otherwise wrap.
  VORN_REQUIRE(msb <= exponent);
  const uint32_t lsb = reader.ReadBits32(BitWidth(exponent - msb));
  VORN_REQUIRE(msb + lsb <= exponent);
  return HybridUintParams(exponent, msb, lsb);
}

Status ReadEntropyCodedMap(const VornMemoryManager* memory, BitReader& reader,
                           Span<uint8_t> context_map) {
  const bool move_to_front = reader.ReadBool();

  // LZ77 would give the nested code a map of two entries, so this ends the recursion.
  const bool forbid_lz77 = context_map.size() <= 2;
  EntropyCode code;
  ContextMap nested_map;
  // A single context makes a map of one entry, which is not sent, unless LZ77 adds a second.
  // Reading that map of two entries forbids LZ77, so the nesting stops there.
  VORN_TRY(ReadEntropyCode(memory, reader, 1, &code, &nested_map, forbid_lz77));
  VORN_TRY_ASSIGN(SymbolReader symbols, MakeSymbolReader(code, reader, 0, context_map.size()));

  MoveToFrontList recent;
  for (uint8_t& entry : context_map) {
    const uint32_t value = symbols.ReadValue(nested_map[0], reader);
    // Must come before the narrowing, which would turn 256 into 0.
    VORN_REQUIRE(value < kMaxHistograms);
    entry = static_cast<uint8_t>(value);
    // What was read is then a position in `recent`: 1, 1, 0 give the entries 1, 0, 0.
    if (move_to_front) entry = recent.MoveByteToFront(entry);
  }
  return symbols.CheckFinalState();
}

// The result lies between 1 and 65536, and the caller checks it against the limit. Exponent 3 and
// then bits of value 5 give 8 + 5 + 1 = 14.
size_t ReadPrefixAlphabetSize(BitReader& reader) {
  if (!reader.ReadBool()) return 1;
  const uint32_t exponent = reader.ReadBits32(4);
  return (1u << exponent) + reader.ReadBits32(exponent) + 1;
}

Status ReadPrefixHistograms(BitReader& reader, EntropyCode* code) {
  std::vector<size_t> alphabet_sizes(code->histograms.size());
  for (size_t& size : alphabet_sizes) {
    size = ReadPrefixAlphabetSize(reader);
    VORN_REQUIRE(size <= kMaxPrefixAlphabetSize);
  }

  ManagedVector<PrefixTableEntry>& tables = code->prefix_tables;
  VORN_TRY(tables.Reserve(alphabet_sizes.size() << kPrefixRootBits));
  for (size_t h = 0; h < alphabet_sizes.size(); ++h) {
    const size_t start = tables.size();
    code->histograms[h].table_start = static_cast<uint32_t>(start);
    VORN_TRY(ReadPrefixCode(alphabet_sizes[h], reader, &tables));
    for (size_t i = start; i < tables.size(); ++i) {
      if (tables[i].length <= kPrefixRootBits) code->TrackValueBits(h, tables[i].value);
    }
  }
  return Status::Ok();
}

Status ReadAnsHistograms(BitReader& reader, EntropyCode* code) {
  const size_t table_size = size_t{1} << code->log_alphabet_size;
  // BuildAnsAliasTable writes all `table_size` entries of each table, so none is left unset once
  // the loop succeeds.
  VORN_TRY(code->alias_tables.ResizeUninitialized(code->histograms.size() * table_size));
  for (size_t h = 0; h < code->histograms.size(); ++h) {
    EntropyCode::Histogram& histogram = code->histograms[h];
    VORN_TRY_ASSIGN(const std::vector<uint32_t> counts, ReadAnsCounts(reader));
    VORN_REQUIRE(counts.size() <= table_size);
    for (uint32_t symbol = 0; symbol < counts.size(); ++symbol) {
      if (counts[symbol] != 0) code->TrackValueBits(h, symbol);
      if (counts[symbol] == kAnsTotal) histogram.sole_symbol = static_cast<int32_t>(symbol);
    }
    histogram.table_start = static_cast<uint32_t>(h * table_size);
    VORN_TRY(BuildAnsAliasTable(counts, code->log_alphabet_size,
                                &code->alias_tables[histogram.table_start]));
  }
  return Status::Ok();
}

Status ReadCodeHistograms(BitReader& reader, size_t num_histograms, EntropyCode* code) {
  code->use_prefix_codes = reader.ReadBool();
  code->log_alphabet_size = code->use_prefix_codes ? kPrefixLogAlphabetSize
                                                   : kAnsMinLogAlphabetSize + reader.ReadBits32(2);
  code->histograms.resize(num_histograms);
  for (EntropyCode::Histogram& histogram : code->histograms) {
    // The parameters of all histograms precede the first histogram in the stream, and
    // TrackValueBits needs them while the histograms are read.
    VORN_TRY_ASSIGN(histogram.hybrid_params, ReadHybridUintParams(code->log_alphabet_size, reader));
  }
  return code->use_prefix_codes ? ReadPrefixHistograms(reader, code)
                                : ReadAnsHistograms(reader, code);
}

}  // namespace

void EntropyCode::TrackValueBits(size_t histogram, uint32_t symbol) {
  const bool is_length =
      lz77.enabled && histogram != distance_histogram && symbol >= lz77.min_symbol;
  const HybridUintParams& params =
      is_length ? lz77.length_params : histograms[histogram].hybrid_params;
  const uint32_t token = is_length ? symbol - lz77.min_symbol : symbol;

  // Up to the split a value takes split_exponent bits; beyond it, each group of 2^bits_in_token()
  // tokens adds one. With split_exponent 4, split_token 16 and 2 bits in the token, token 21 gives
  // 4 + (5 >> 2) + 1 = 6.
  uint32_t bits = params.split_exponent;
  if (token >= params.split_token) {
    bits += ((token - params.split_token) >> params.bits_in_token()) + 1;
  }
  max_value_bits = std::max(max_value_bits, bits);
}

Status ReadEntropyCode(const VornMemoryManager* memory, BitReader& reader, size_t num_contexts,
                       EntropyCode* code, ContextMap* context_map, bool forbid_lz77) {
  VORN_ASSERT(num_contexts >= 1);
  *code = EntropyCode();
  code->memory = memory;
  code->alias_tables = ManagedVector<AnsAliasEntry>(memory);
  code->prefix_tables = ManagedVector<PrefixTableEntry>(memory);

  VORN_TRY(ReadFieldBundle(reader, code->lz77));
  if (code->lz77.enabled) {
    VORN_REQUIRE(!forbid_lz77);
    VORN_TRY_ASSIGN(code->lz77.length_params,
                    ReadHybridUintParams(Lz77Settings::kLengthLogAlphabetSize, reader));
  }

  VORN_TRY_ASSIGN(*context_map,
                  ContextMap::Create(memory, uint64_t{num_contexts} + code->lz77.enabled));
  size_t num_histograms = 1;
  if (context_map->size() > 1) {
    VORN_TRY_ASSIGN(num_histograms, ReadContextMap(memory, reader, *context_map));
  }
  // Set before the histograms are read, since TrackValueBits compares against it. Without LZ77 it
  // is just the last context's histogram, and that method ignores it.
  code->distance_histogram = context_map->back();
  return ReadCodeHistograms(reader, num_histograms, code);
}

ValueOrStatus<size_t> ReadContextMap(const VornMemoryManager* memory, BitReader& reader,
                                     Span<uint8_t> context_map) {
  const bool is_simple = reader.ReadBool();
  if (is_simple) {
    // At most 3 bits per entry, so this form reaches only 8 histograms. With 0 bits all contexts
    // share histogram 0.
    const uint32_t bits = reader.ReadBits32(2);
    for (uint8_t& entry : context_map) entry = static_cast<uint8_t>(reader.ReadBits(bits));
  } else {
    VORN_TRY(ReadEntropyCodedMap(memory, reader, context_map));
  }

  std::bitset<kMaxHistograms> used;
  for (const uint8_t entry : context_map) used[entry] = true;
  const size_t num_histograms = used.count();
  // The indices in use must be 0 to num_histograms - 1, so that each entry has a histogram and
  // none is idle. Entries 0 and 2 make a count of 2, but a shift by 2 still leaves a bit set, so
  // they are refused.
  const bool has_gaps = (used >> num_histograms).any();
  VORN_REQUIRE(!has_gaps);
  return num_histograms;
}

}  // namespace vorn
