/*
 * Reads the description of a prefix code and appends its decoding tables to a shared vector: a
 * root table, then a second-level table for each root entry whose codes are longer than
 * kPrefixRootBits. The symbols come either from a short list or as code lengths that are
 * themselves prefix coded. Both ways lead to symbols sorted by length and then by value, from
 * which the codes follow without being stored. The readers accept only a sole symbol or a code
 * that fills its space exactly, and table building depends on that, since it starts from
 * uninitialized entries.
 */
#include "vorn/entropy/decode/prefix_code.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <tuple>
#include <vector>

#include "vorn/entropy/decode/fixed_code_table.h"
#include "vorn/entropy/prefix_code_syntax.h"

namespace vorn {
namespace {

// The used symbols of a code, each with its length.
using CodedSymbols = std::vector<PrefixTableEntry>;

PrefixTableEntry MakeEntry(uint32_t length, size_t value) {
  return {static_cast<uint8_t>(length), static_cast<uint16_t>(value)};
}

// From symbol order to the order of the canonical code.
CodedSymbols SortByLength(const CodedSymbols& symbols) {
  // A counting sort that keeps symbol order within a length. For the lengths 2, 1, 2 the sums make
  // starts[1] = 0 and starts[2] = 1, so the second symbol goes first and the others follow in
  // slots 1 and 2. The longest length counts at its index + 1, hence the two extra places.
  std::array<uint32_t, kMaxPrefixCodeLength + 2> starts{};
  for (const PrefixTableEntry& symbol : symbols) ++starts[symbol.length + 1u];
  std::partial_sum(starts.begin(), starts.end(), starts.begin());
  CodedSymbols sorted(symbols.size());
  for (const PrefixTableEntry& symbol : symbols) sorted[starts[symbol.length]++] = symbol;
  return sorted;
}

// Tables are indexed by bits in stream order, so the next canonical code is a reversed increment.
uint32_t NextKey(uint32_t key, uint32_t length) {
  // The carry runs from the highest bit down. At length 3, key 4 (code 001) becomes 2 (code 010),
  // then 6 (code 011). After the last code the key returns to 0. The length must be at least 1.
  uint32_t step = 1u << (length - 1);
  while ((key & step) != 0) step >>= 1;
  return step == 0 ? 0 : (key & (step - 1)) + step;
}

// Sets every entry whose index starts with the code.
void Replicate(PrefixTableEntry entry, uint32_t key, uint32_t table_bits, PrefixTableEntry* table) {
  // In a table of 3 bits, a code of length 2 with key 1 sets the entries 1 and 5. The code must
  // not be longer than `table_bits`.
  for (size_t i = key; i < size_t{1} << table_bits; i += size_t{1} << entry.length) {
    table[i] = entry;
  }
}

// Fills the entries of the codes that fit the root table, and drops those codes from `sorted`.
// Returns the key of the next code.
uint32_t FillRootTable(Span<const PrefixTableEntry>* sorted, uint32_t root_bits,
                       PrefixTableEntry* root) {
  // A sole symbol gets length 0, whatever its length was, so that it fills the table and takes no
  // bits to read.
  if (sorted->size() == 1) {
    Replicate(MakeEntry(0, sorted->front().value), 0, root_bits, root);
    *sorted = {};
  }
  uint32_t key = 0;
  for (; !sorted->empty() && sorted->front().length <= root_bits; *sorted = sorted->subspan(1)) {
    Replicate(sorted->front(), key, root_bits, root);
    // The key also holds when the next code is longer: a canonical code grows by zeros at its end,
    // which are the high bits here.
    key = NextKey(key, sorted->front().length);
  }
  return key;
}

// How many of the leading codes start with the same root bits as the first.
size_t CodesSharingRootEntry(Span<const PrefixTableEntry> sorted) {
  size_t count = 0;
  // Space is counted in codes of the greatest length. A code one bit longer than the root takes
  // half of a root entry's space, and two that are two bits longer take the other half. Only with
  // a full code in sorted order does this land exactly on 0.
  for (uint32_t space = 1u << (kMaxPrefixCodeLength - kPrefixRootBits); space > 0; ++count) {
    space -= 1u << (kMaxPrefixCodeLength - sorted[count].length);
  }
  return count;
}

// `sorted` is one symbol, or fills the code space exactly.
Status BuildPrefixDecodeTable(Span<const PrefixTableEntry> sorted,
                              ManagedVector<PrefixTableEntry>* tables) {
  // An index and not a pointer, since the vector may move its entries when it grows.
  const size_t root = tables->size();
  VORN_TRY(tables->ResizeUninitialized(root + (1 << kPrefixRootBits)));
  uint32_t key = FillRootTable(&sorted, kPrefixRootBits, &(*tables)[root]);

  while (!sorted.empty()) {
    const Span<const PrefixTableEntry> group = sorted.first(CodesSharingRootEntry(sorted));
    // The last code of a group is its longest, so its length sets the size of the table.
    const uint32_t table_bits = group.back().length - kPrefixRootBits;
    const size_t start = tables->size();
    VORN_TRY(tables->ResizeUninitialized(start + (size_t{1} << table_bits)));

    // All keys of the group share these low bits. The link's length is above kPrefixRootBits,
    // which no symbol in the root table has, and its value is the distance from the link itself to
    // the second table.
    const size_t link = root + key % (1 << kPrefixRootBits);
    (*tables)[link] = MakeEntry(group.back().length, start - link);
    for (const PrefixTableEntry& symbol : group) {
      // Only the bits beyond the root are looked up here, so both the length and the key lose the
      // root bits.
      Replicate(MakeEntry(symbol.length - kPrefixRootBits, symbol.value), key >> kPrefixRootBits,
                table_bits, &(*tables)[start]);
      key = NextKey(key, symbol.length);
    }
    sorted = sorted.subspan(group.size());
  }
  return Status::Ok();
}

ValueOrStatus<CodedSymbols> ReadSimpleCode(size_t alphabet_size, BitReader& reader) {
  // By the number of symbols, in the order in which they are listed; four have a second shape.
  constexpr uint8_t kLengths[][kMaxSimplePrefixSymbols] = {
      {0}, {1, 1}, {1, 2, 2}, {2, 2, 2, 2}, {1, 2, 3, 3}};

  const size_t count = reader.ReadBits32(2) + 1;
  CodedSymbols symbols;
  for (size_t i = 0; i < count; ++i) {
    // The bits can name symbols that do not exist: an alphabet of 5 takes 3 bits, and 5 to 7 are
    // rejected.
    const uint32_t symbol = reader.ReadBits32(CeilLog2(alphabet_size));
    VORN_REQUIRE(symbol < alphabet_size);
    for (const PrefixTableEntry& earlier : symbols) VORN_REQUIRE(earlier.value != symbol);
    symbols.push_back(MakeEntry(0, symbol));
  }
  // The extra bit is present only when four symbols are listed, and if set it picks the last row.
  const size_t shape = count == kMaxSimplePrefixSymbols && reader.ReadBool() ? count : count - 1;
  for (size_t i = 0; i < count; ++i) symbols[i].length = kLengths[shape][i];
  // The listed order only assigns lengths. Symbols listed as 7, 5, 3 get the lengths 1, 2, 2 and
  // are sorted to 7, 3, 5.
  std::sort(symbols.begin(), symbols.end(), [](PrefixTableEntry a, PrefixTableEntry b) {
    return std::tie(a.length, a.value) < std::tie(b.length, b.value);
  });
  return symbols;
}

using CodeLengthTable = std::array<PrefixTableEntry, 1 << kMaxCodeLengthCodeLength>;

ValueOrStatus<CodeLengthTable> ReadCodeLengthCode(size_t skip, BitReader& reader) {
  static constexpr FixedCodeTable<4> kLengthTable(kCodeLengthLengthCodes);
  constexpr int32_t kCodeSpace = 1 << kMaxCodeLengthCodeLength;

  std::array<uint32_t, kNumCodeLengthSymbols> lengths{};
  int32_t space = kCodeSpace;
  // The first `skip` symbols in kCodeLengthOrder are not sent and stay unused. Reading stops once
  // the code space is full.
  for (size_t i = skip; i < kNumCodeLengthSymbols && space > 0; ++i) {
    const uint32_t length = kLengthTable.Read(reader);
    lengths[kCodeLengthOrder[i]] = length;
    if (length != 0) space -= kCodeSpace >> length;
  }

  CodedSymbols symbols;
  for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    if (lengths[symbol] != 0) symbols.push_back(MakeEntry(lengths[symbol], symbol));
  }
  // Too many short codes make `space` negative, and no codes leave it whole; both fail here.
  VORN_REQUIRE(symbols.size() == 1 || space == 0);

  symbols = SortByLength(symbols);
  Span<const PrefixTableEntry> sorted = symbols;
  // Needs no initial values, because a sole symbol or a full code sets every entry.
  CodeLengthTable table;
  FillRootTable(&sorted, kMaxCodeLengthCodeLength, table.data());
  return table;
}

ValueOrStatus<CodedSymbols> ReadPrefixCodeLengths(const CodeLengthTable& table,
                                                  size_t alphabet_size, BitReader& reader) {
  constexpr int32_t kCodeSpace = 1 << kMaxPrefixCodeLength;
  CodedSymbols symbols;
  int32_t space = kCodeSpace;
  uint32_t previous_length = kInitialRepeatedLength;
  uint32_t previous_code = 0;
  uint32_t run = 0;

  for (size_t next = 0; next < alphabet_size && space > 0;) {
    const PrefixTableEntry entry =
        table[static_cast<size_t>(reader.PeekBits(kMaxCodeLengthCodeLength)) % table.size()];
    reader.SkipHeldBits(entry.length);
    const uint32_t code = entry.value;

    uint32_t length = code;
    uint32_t count = 1;
    if (code >= kRepeatPreviousLength) {
      // Repeat codes of one kind in a row are the digits of one long run.
      const uint32_t bits = RepeatExtraBitCount(code);
      const uint32_t run_so_far = code == previous_code ? run : 0;
      run = run_so_far == 0 ? 0 : (run_so_far - 2) << bits;
      run += reader.ReadBits32(bits) + kMinLengthRepeat;
      count = run - run_so_far;
      length = code == kRepeatPreviousLength ? previous_length : 0;
      // Keeps the symbols below inside the alphabet, and `run` small enough for the next shift.
      VORN_REQUIRE(count <= alphabet_size - next);
    }
    if (length != 0) {
      for (size_t i = 0; i < count; ++i) symbols.push_back(MakeEntry(length, next + i));
      space -= static_cast<int32_t>(count) * (kCodeSpace >> length);
      // Zero lengths do not get here, so a repeat after a gap of unused symbols takes up the last
      // length that was used.
      previous_length = length;
    }
    previous_code = code;
    next += count;
  }
  // Symbols after the one that fills the space are unused. A lone symbol cannot pass, since its
  // length of at least 1 leaves half the space or more.
  VORN_REQUIRE(space == 0);
  return SortByLength(symbols);
}

// Gives the symbols in the order of the canonical code.
ValueOrStatus<CodedSymbols> ReadCodedSymbols(size_t alphabet_size, BitReader& reader) {
  // With one possible symbol, nothing is read from the stream.
  if (alphabet_size == 1) return CodedSymbols{MakeEntry(0, 0)};
  const uint32_t form = reader.ReadBits32(2);
  // Any other form is the number of code length symbols to skip.
  if (form == kSimplePrefixCode) return ReadSimpleCode(alphabet_size, reader);
  VORN_TRY_ASSIGN(const CodeLengthTable table, ReadCodeLengthCode(form, reader));
  return ReadPrefixCodeLengths(table, alphabet_size, reader);
}

}  // namespace

Status ReadPrefixCode(size_t alphabet_size, BitReader& reader,
                      ManagedVector<PrefixTableEntry>* tables) {
  VORN_ASSERT(alphabet_size >= 1 && alphabet_size <= kMaxPrefixAlphabetSize);
  const ValueOrStatus<CodedSymbols> sorted = ReadCodedSymbols(alphabet_size, reader);
  if (!sorted.ok()) {
    // Past its end the input reads as zeros, which can look like a bad code, so running out of
    // input is reported ahead of the error.
    VORN_TRY(reader.RequireInBounds());
    return sorted.status();
  }
  return BuildPrefixDecodeTable(sorted.value(), tables);
}

}  // namespace vorn
