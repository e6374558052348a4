/*
 * Checks prefix codes against an independent decoder, against bits worked out by hand and against
 * malformed input. Histograms go through BuildPrefixCode, and the resulting code is written as a
 * string of zeros and ones, followed by the words of a message. That string is read back by
 * ReadSymbols and, wrapped in a minimal Brotli stream, by the Brotli library. Spaces in the
 * strings only group the bits for the eye and are not counted.
 */
#include "vorn/entropy/decode/prefix_code.h"

#include <brotli/decode.h>
#include <gmock/gmock.h>

#include "entropy/bit_strings.h"
#include "support/expect_status.h"
#include "support/random.h"
#include "vorn/entropy/encode/prefix_code_builder.h"

namespace vorn::test {
namespace {

using Counts = std::vector<uint32_t>;

std::string BitsOfCode(const PrefixCode& code) {
  BitWriter writer(DefaultMemoryManager());
  EXPECT_OK(writer.WriteWithBudget(8 * code.size() + 128, [&] {
    BitSink sink(writer);
    WritePrefixCode(code, sink);
    return Status::Ok();
  }));
  return BitsOf(writer);
}

std::string BitsOfSymbols(const PrefixCode& code, const std::vector<uint32_t>& symbols) {
  std::string bits;
  for (const uint32_t symbol : symbols) bits += Field(code[symbol].length, code[symbol].bits);
  return bits;
}

// If the code cannot be read, the result is empty, and the comparison in the caller fails.
// Otherwise the reader must stop exactly at the last bit, not counting the padding of the last
// byte.
std::vector<uint32_t> ReadSymbols(const std::string& bits, size_t alphabet_size, size_t count) {
  const std::vector<uint8_t> bytes = BytesOfBits(bits);
  BitReader reader(bytes);
  ManagedVector<PrefixTableEntry> table(DefaultMemoryManager());
  std::vector<uint32_t> symbols;
  if (!ReadPrefixCode(alphabet_size, reader, &table).ok()) return symbols;
  while (symbols.size() < count) {
    // A symbol is read from the bits already buffered, so they are topped up before each one.
    reader.Refill();
    symbols.push_back(ReadPrefixSymbol(table.data(), reader));
  }
  EXPECT_EQ(reader.BitsConsumed(), WithoutSpaces(bits).size());
  return symbols;
}

// The used symbols, over and over.
std::vector<uint32_t> Message(const Counts& counts, size_t length) {
  // At least one count must be nonzero, or the loop would never end.
  std::vector<uint32_t> symbols;
  for (uint32_t i = 0; symbols.size() < length; ++i) {
    const auto symbol = static_cast<uint32_t>(i % counts.size());
    if (counts[symbol] != 0) symbols.push_back(symbol);
  }
  return symbols;
}

Counts Sparse(std::initializer_list<std::pair<size_t, uint32_t>> entries) {
  Counts counts;
  for (const auto& [symbol, count] : entries) {
    // The alphabet ends at the last symbol given, so entries must come in ascending order: a
    // smaller symbol later on would cut off those before it.
    counts.resize(symbol + 1);
    counts[symbol] = count;
  }
  return counts;
}

// Every form of the syntax. Simple codes have the 8-bit symbols of a Brotli literal.
std::vector<Counts> ByteHistograms() {
  // Fibonacci counts make the deepest tree: without a limit, 40 symbols would need words of up to
  // 39 bits, more than the 15 that the format allows.
  Counts fibonacci = {1, 1};
  while (fibonacci.size() < 40) fibonacci.push_back(fibonacci.back() + fibonacci.end()[-2]);
  std::vector<Counts> all = {Sparse({{200, 5}}),
                             Sparse({{3, 1}, {255, 9}}),
                             Sparse({{2, 1}, {5, 1}, {130, 9}}),
                             Sparse({{0, 5}, {1, 5}, {9, 5}, {255, 5}}),
                             Sparse({{0, 1}, {1, 4}, {9, 1}, {255, 20}}),
                             Counts(8, 1),
                             Counts(256, 1),
                             fibonacci};
  Random random(1);
  while (all.size() < 60) {
    // With 129 to 256 symbols, a symbol in a simple code takes 8 bits, the same as in Brotli's
    // alphabet of 256.
    Counts counts(129 + random.Below(128));
    for (size_t i = 0; i < counts.size();) {
      const uint32_t count = random.OneIn(3) ? 0 : 1u << random.Below(all.size() % 20 + 1);
      // Equal counts in runs lead to runs of equal lengths, which the repeat codes then shorten.
      // The spread of counts and the longest run vary with the number of histograms made so far.
      for (size_t run = 1 + random.Below(all.size() % 30 + 1); run > 0 && i < counts.size();
           --run) {
        counts[i++] = count;
      }
    }
    // The last symbol is always used, so the alphabet keeps its size and the message has something
    // to repeat.
    counts.back() = 1;
    all.push_back(counts);
  }
  return all;
}

TEST(PrefixCode, BrotliAndOurReaderDecodeWhatWeWrite) {
  // The insert length starts at 578 and has nine more bits, here 600 - 578 = 22, so this may only
  // be changed within 578 to 1089.
  constexpr size_t kLength = 600;
  // One last meta-block with one block type and one tree of each kind.
  const std::string header = "0 10 00" + Field(16, kLength - 1) + "000 00 0000 00 0 0";
  // Its only command inserts 578 literals plus nine bits' worth; no distance is ever read.
  const std::string command = "10 00" + Field(10, 472) + "10 00 000000" + Field(9, kLength - 578);

  for (const Counts& counts : ByteHistograms()) {
    SCOPED_TRACE(testing::PrintToString(counts));
    const PrefixCode code = BuildPrefixCode(counts);
    const std::vector<uint32_t> message = Message(counts, kLength);
    const std::string literals = BitsOfSymbols(code, message);

    // Brotli stores the code for literals before those for commands and distances, so ours goes
    // between the two fixed parts.
    const std::vector<uint8_t> brotli = BytesOfBits(header + BitsOfCode(code) + command + literals);
    std::vector<uint8_t> decoded(kLength);
    // Goes in as the room available and comes out as the number of bytes decoded.
    size_t size = decoded.size();
    ASSERT_EQ(BrotliDecoderDecompress(brotli.size(), brotli.data(), &size, decoded.data()),
              BROTLI_DECODER_RESULT_SUCCESS);
    EXPECT_THAT(decoded, testing::ElementsAreArray(message));
    EXPECT_EQ(ReadSymbols(BitsOfCode(code) + literals, counts.size(), kLength), message);
  }
}

TEST(PrefixCode, TheLargestAlphabetReadsBack) {
  // With equal counts, 32768 symbols get words of 15 bits each, the longest length there is.
  const Counts counts(kMaxPrefixAlphabetSize, 1);
  const PrefixCode code = BuildPrefixCode(counts);
  const std::vector<uint32_t> message = {0, 1, 127, 128, 12345, 32767};
  EXPECT_EQ(ReadSymbols(BitsOfCode(code) + BitsOfSymbols(code, message), counts.size(), 6),
            message);
}

// Symbols 44 to 51 have length 3: 44 zeros as two codes 17, a 3, and seven more as a 3 and a
// code 16.
TEST(PrefixCode, MatchesBitsWorkedByHand) {
  Counts counts(52);
  std::fill(counts.begin() + 44, counts.end(), 1);
  // The lengths of codes 3, 17 and 16 are 1, 2 and 2, which gives them the words 0, 11 and 10.
  const std::string bits = "01  1110 00 00 00 110 00 110   11 001  11 100  0 0  10 11";
  EXPECT_EQ(BitsOfCode(BuildPrefixCode(counts)), WithoutSpaces(bits));
  EXPECT_THAT(ReadSymbols(bits + "000 011 111", 52, 3), testing::ElementsAre(44, 47, 51));
}

TEST(PrefixCode, RefusesMalformedCodes) {
  // In the case of too few lengths, three symbols of length 2 fill only three quarters of the
  // code. In the opposite case, lengths 2, 1 and 1 add up to one and a quarter. The run is 3 + 7 =
  // 10 zeros in an alphabet of 8.
  const struct {
    const char* fault;
    size_t alphabet_size;
    std::string bits;
  } kCases[] = {
      {"a symbol outside the alphabet", 5, "10 00 101"},
      {"one symbol twice", 8, "10 10 110 110"},
      {"an overfull length code", 8, "00 110 1110 1110"},
      {"an underfull length code", 8, "00 110 110"},
      {"too few lengths", 3, "00 00 1110" + std::string(32, '0')},
      {"too many short lengths", 8, "00 1110 1110  1 0 0"},
      {"a run beyond the alphabet", 8, "00 1110 00 00 00 00 00 1110  1 111"},
  };
  for (const auto& c : kCases) {
    // The zeros added at the end make sure that a refusal is due to the code itself and not to a
    // lack of input.
    const std::vector<uint8_t> bytes = BytesOfBits(c.bits + std::string(64, '0'));
    BitReader reader(bytes);
    ManagedVector<PrefixTableEntry> table(DefaultMemoryManager());
    EXPECT_ERROR(ReadPrefixCode(c.alphabet_size, reader, &table)) << c.fault;
  }

  // Input that merely ends too soon is told apart from a malformed code, since more of it may
  // still come.
  BitReader empty{ByteSpan()};
  ManagedVector<PrefixTableEntry> table(DefaultMemoryManager());
  EXPECT_NEEDS_INPUT(ReadPrefixCode(8, empty, &table));
}

}  // namespace
}  // namespace vorn::test
