/*
 * Drives the entropy coder from both ends: token streams are encoded and read back, and short
 * codes written out as bits are decoded. MakeTokens draws reproducible tokens from a ValueSource,
 * and RoundTrip hands back the encoded result, whose size, code and context map the tests then
 * examine. Malformed and corrupted input goes straight to ReadEntropyCode. The last test makes one
 * allocation after another fail during encoding.
 */
#include "vorn/entropy/decode/entropy_code.h"

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <map>
#include <tuple>

#include "entropy/bit_strings.h"
#include "entropy/token_streams.h"
#include "support/random.h"
#include "support/tracking_memory.h"
#include "vorn/entropy/encode/context_map_writer.h"

namespace vorn::test {
namespace {

using ValueSource = std::function<uint32_t(Random&, uint32_t context)>;

// One generator draws the context first and then the value, so the seed fixes the whole list.
Tokens MakeTokens(size_t count, uint32_t num_contexts, const ValueSource& source,
                  uint64_t seed = 1) {
  Random random(seed);
  Tokens tokens;
  while (tokens.size() < count) {
    const uint32_t context = random.Below(num_contexts);
    tokens.emplace_back(context, source(random, context));
  }
  return tokens;
}

// Rounds down an exponential draw whose scale is 0.3, 1.3, 2.3 or 3.3. Contexts that are four
// apart share a distribution, which ComesCloseToTheShannonBound relies on. Taking the logarithm of
// 1 - u keeps a draw of 0 away from log(0).
uint32_t Geometric(Random& random, uint32_t context) {
  return static_cast<uint32_t>(-std::log(1.0 - random.Float(0, 1)) * (0.3 + context % 4));
}

TEST(HybridUint, SplitsAsWorkedByHand) {
  // 1000 is 0b1111101000, so its top bit is bit 9. With {4, 2, 0} the token is 16 + 4 * (9 - 4) +
  // 3 = 39, where 3 is the two bits below the top one, and the remaining seven bits are 104. {4,
  // 1, 2} also keeps the two lowest bits in the token: 16 + 8 * (6 - 4) + 4 + 1 = 37.
  const struct {
    HybridUintParams params;
    uint32_t value, token, extra_bit_count, extra_bits;
  } kCases[] = {{{0, 0, 0}, 1, 1, 0, 0},
                {{0, 0, 0}, 5, 3, 2, 1},
                {{4, 2, 0}, 1000, 39, 7, 104},
                {{4, 1, 2}, 0b1'1'010'01, 37, 3, 0b010},
                {{4, 2, 0}, UINT32_MAX, 127, 29, (1u << 29) - 1}};
  for (const auto& c : kCases) {
    EXPECT_THAT(c.params.Split(c.value),
                testing::FieldsAre(c.token, c.extra_bit_count, c.extra_bits));
    EXPECT_EQ(c.params.ExtraBitCount(c.token), c.extra_bit_count);
    EXPECT_EQ(c.params.Join(c.token, c.extra_bits), c.value);
  }
}

TEST(EntropyCode, StreamsComeBackUnderEveryOption) {
  // "multiples" leaves the low context + 2 bits at zero, "any size" gives 2^k - 1 for k from 1 to
  // 32, and "runs" repeats 999 about 49 times out of 50.
  const std::map<std::string, ValueSource> kSources = {
      {"one symbol", [](Random&, uint32_t) { return 7; }},
      {"one per context", [](Random&, uint32_t context) { return context * 1000; }},
      {"bytes", [](Random& random, uint32_t) { return random.Below(256); }},
      {"geometric", Geometric},
      {"multiples", [](Random& random, uint32_t c) { return Geometric(random, c) << (c + 2); }},
      {"any size", [](Random& random, uint32_t) { return UINT32_MAX >> random.Below(32); }},
      {"runs", [](Random& random, uint32_t) { return random.OneIn(50) ? random.Below(9) : 999; }}};
  for (const auto& [name, source] : kSources) {
    // As 5 and 4 share no factor, 20 variants pair each of the five hybrid modes with each of the
    // four LZ77 methods once. Dividing by 3 before the remainder does the same for clustering and
    // shift search within nine variants. Variant 8, for example, takes the values 3, 0, 2 and 2,
    // with prefix codes and 3 contexts.
    for (uint32_t variant = 0; variant < 20; ++variant) {
      SCOPED_TRACE(name + ", variant " + std::to_string(variant));
      EntropyCoderOptions options;
      options.hybrid_uint_mode = static_cast<HybridUintMode>(variant % 5);
      options.lz77_method = static_cast<Lz77Method>(variant % 4);
      options.clustering_mode = static_cast<ClusteringMode>(variant % 3);
      options.ans_shift_search = static_cast<AnsShiftSearch>(variant / 3 % 3);
      options.force_prefix_codes = variant % 7 == 1;
      const uint32_t num_contexts = variant % 6 + 1;
      // The empty stream and the stream of one token share their code with the long one.
      RoundTrip({MakeTokens(500, num_contexts, source), {}, MakeTokens(1, num_contexts, source)},
                num_contexts, options);
    }
  }
}

TEST(EntropyCode, ComesCloseToTheShannonBound) {
  constexpr uint32_t kContexts = 8;
  const Tokens tokens = MakeTokens(40000, kContexts, Geometric);
  std::vector<std::map<uint32_t, double>> counts(kContexts);
  std::vector<double> totals(kContexts);
  for (const EntropyToken& token : tokens) {
    ++counts[token.context()][token.value];
    ++totals[token.context()];
  }
  // The bound is the entropy of the tokens under their own measured frequencies, with nothing
  // added for describing the code. A value that makes up a quarter of its context's tokens adds 2
  // bits each time.
  double bound = 0;
  for (const EntropyToken& token : tokens) {
    bound += std::log2(totals[token.context()] / counts[token.context()][token.value]);
  }

  const EncodedStreams encoded = RoundTrip({tokens}, kContexts, {});
  EXPECT_LT(static_cast<double>(encoded.writer.BitsWritten()), 1.01 * bound);
  // The eight contexts have four distributions.
  EXPECT_THAT(encoded.context_map, testing::ElementsAre(0, 1, 2, 3, 0, 1, 2, 3));
}

TEST(EntropyCode, TheSearchFindsLowBitsThatNeverChange) {
  // Each value is below 256 but has only 6 random bits, so 4000 of them need 24000 bits. The limit
  // of 24400 leaves 400 for the code, while storing the two zero bits would add 8000.
  const auto source = [](Random& random, uint32_t) { return random.Below(64) * 4; };
  const EncodedStreams encoded = RoundTrip({MakeTokens(4000, 1, source)}, 1, {});
  EXPECT_LT(encoded.writer.BitsWritten(), 4000 * 6.1);
}

TEST(EntropyCode, EffortAndDecodingSpeedChooseTheSearches) {
  using Hybrid = HybridUintMode;
  const struct {
    EntropyEffort effort;
    Lz77Method lz77;
    Hybrid hybrid;
    bool prefix = false;
  } kCases[] = {
      // Speed tier, decoding speed tier, Modular, progressive Squeeze, extra LF precision.
      {{1}, Lz77Method::kOptimal, Hybrid::kFullSearch},
      {{2}, Lz77Method::kGreedy, Hybrid::kFullSearch},
      {{3}, Lz77Method::kNone, Hybrid::kFixed420},
      {{7, 0, false, false, true}, Lz77Method::kNone, Hybrid::kShortSearch},
      {{5, 2, true}, Lz77Method::kNone, Hybrid::kShortSearch},
      {{6, 3, true}, Lz77Method::kGreedy, Hybrid::kFixed420},
      {{7, 3, true}, Lz77Method::kRuns, Hybrid::kFixed420},
      {{5, 1, true, true}, Lz77Method::kGreedy, Hybrid::kShortSearch},
      {{6, 2, true, true}, Lz77Method::kRuns, Hybrid::kFixed000, /*prefix=*/true},
  };
  for (const auto& c : kCases) {
    const EntropyCoderOptions options = InitEntropyCoderOptions(c.effort);
    // The three choices are compared at once, and a failure prints the index of the row.
    EXPECT_EQ(std::tie(options.lz77_method, options.hybrid_uint_mode, options.force_prefix_codes),
              std::tie(c.lz77, c.hybrid, c.prefix))
        << &c - kCases;
  }
}

TEST(EntropyCode, KeepsToTheHistogramLimit) {
  // Each context repeats a value of its own about 40 times, so many different histograms have to
  // fit into five. Asking for exactly 5 also catches a clustering that merges more than the limit
  // demands.
  const Tokens tokens = MakeTokens(8000, 200, [](Random&, uint32_t context) { return context; });
  EntropyCoderOptions options;
  options.max_histograms = 5;
  EXPECT_EQ(RoundTrip({tokens}, 200, options).code.histograms.size(), 5u);
}

// Each region's tokens are written before the next region is seen, and the code last of all.
TEST(EntropyCode, StreamingBuildsShareOneCode) {
  constexpr uint32_t kContexts = 3;
  const struct {
    ValueSource source;
    uint32_t max_histograms;
  } kRegions[] = {{Geometric, 2},
                  {[](Random& random, uint32_t) { return random.Below(5000); }, 0},
                  {Geometric, 2}};
  const VornMemoryManager* const memory = DefaultMemoryManager();
  for (const bool prefix : {false, true}) {
    for (const size_t num_regions : {1, 3}) {
      // The code, the map and the sections outlive the regions. Tokens are collected apart because
      // the code has to come first in the stream but is complete only after the last region.
      BuiltEntropyCode code;
      ContextMap context_map;
      BitWriter sections(memory);
      std::vector<Tokens> expected;
      for (uint32_t r = 0; r < num_regions; ++r) {
        EntropyCoderOptions options;
        options.streaming = true;
        options.force_prefix_codes = prefix;
        // Only region 0 starts a fresh code and adds the flat histogram; later regions build on
        // what it left.
        options.fresh_code = options.add_flat_histogram = r == 0;
        options.max_histograms = kRegions[r].max_histograms;
        Tokens tokens = MakeTokens(900, kContexts, kRegions[r].source, r);
        TokenStream stream(memory);
        ASSERT_OK(stream.Assign(tokens));
        Must(EncodeTokenHistograms(memory, options, kContexts, {&stream, 1}, &code, &context_map,
                                   nullptr, kAnyLayer, nullptr));
        // Region r owns the contexts from 3 r to 3 r + 2. Its tokens count from 0 while they are
        // written, and take their final contexts only afterwards, for the comparison.
        ASSERT_OK(WriteTokensWithBudget(stream, code, context_map, r * kContexts, sections,
                                        kAnyLayer, nullptr));
        for (EntropyToken& token : tokens) token = {token.context() + r * kContexts, token.value};
        expected.push_back(tokens);
      }
      // This has to wait until the last region has chosen its histograms. The reader refuses a
      // histogram that no context uses, as RefusesMalformedCodes checks.
      DropUnusedHistograms(&code, context_map);
      BitWriter writer(memory);
      ASSERT_OK(WriteStoredEntropyCode(code, context_map, writer, kAnyLayer, nullptr));
      ASSERT_OK(writer.AppendUnaligned(sections));
      ExpectStreams(writer, expected, num_regions * kContexts);
    }
  }
}

TEST(ContextMap, MatchesBitsWorkedByHand) {
  // The lowest bit comes first, so in the second row 01 is a width of 2, and 00 01 10 01 are the
  // entries 0, 2, 1, 2. In the third, position 1 of the list 0 1 2 gives entry 1 and leaves 1 0 2;
  // position 2 then gives entry 2 and leaves 2 1 0.
  const struct {
    std::string bits;
    std::vector<uint8_t> entries;
  } kCases[] = {
      {"1 00", {0, 0, 0}},
      {"1 01  00 01 10 01", {0, 2, 1, 2}},
      // Move-to-front positions 1, 2, 0, 1, 2 in a prefix code that gives 2 the short word.
      {"0 1  0 1 1111 1 1000 0  10 01 01 00 10   11 0 10 11 0", {1, 2, 2, 1, 0}},
  };
  for (const auto& c : kCases) {
    const std::vector<uint8_t> bytes = BytesOfBits(c.bits);
    BitReader reader(bytes);
    // The 9 exposes an entry that was never filled in, even in the first row, where entries take
    // no bits.
    std::vector<uint8_t> entries(c.entries.size(), 9);
    Must(ReadContextMap(DefaultMemoryManager(), reader, entries));
    EXPECT_EQ(entries, c.entries);
    EXPECT_EQ(reader.BitsConsumed(), WithoutSpaces(c.bits).size());
  }
}

TEST(ContextMap, ComesBackInEveryForm) {
  Random random(1);
  for (const size_t num_histograms : {1, 2, 8, 9, 256}) {
    for (const uint32_t mean_run : {1, 3, 200}) {
      std::vector<uint8_t> entries;
      // Each histogram appears at least once, so that the reader's count has to equal
      // num_histograms.
      for (size_t i = 0; i < num_histograms; ++i) entries.push_back(static_cast<uint8_t>(i));
      // The length grows with the mean run: 150, 450 or 30000 entries. With 256 histograms and a
      // mean run of 1 the map is already longer, so nothing is drawn.
      while (entries.size() < 300 * mean_run / 2) {
        const auto other = static_cast<uint8_t>(random.Below(num_histograms));
        entries.push_back(random.OneIn(mean_run) ? other : entries.back());
      }
      BitWriter writer(DefaultMemoryManager());
      ASSERT_OK(WriteContextMapSection(entries, num_histograms, writer, kAnyLayer, nullptr));
      BitReader reader(writer.Bytes());
      std::vector<uint8_t> decoded(entries.size());
      EXPECT_EQ(Must(ReadContextMap(DefaultMemoryManager(), reader, decoded)), num_histograms);
      EXPECT_EQ(decoded, entries);
      EXPECT_EQ(reader.BitsConsumed(), writer.BitsWritten());
    }
  }
}

TEST(EntropyCode, RefusesMalformedCodes) {
  // No LZ77, ANS with 32 symbols, and no extra bits. Then the counts.
  const std::string ans = "0 0 00 101";
  // In the first row 010 is an exponent of 2, and 11 asks for 3 msb bits. The last row asks for 1
  // + 32768 symbols, one too many.
  const struct {
    const char* fault;
    size_t num_contexts;
    std::string bits;
  } kCases[] = {
      {"more msb than exponent", 1, "0 0 00 010 11"},
      {"more msb and lsb than exponent", 1, "0 0 00 010 00 11"},
      {"a histogram that no context uses", 2, "0 1 01 00 01"},
      {"LZ77 in the map of two contexts", 2, "0 0 0 1 00 00 0001"},
      {"a map entry of 256", 2, "0 0 0  0 1 1111 1 0001 00000000 10 00" + Field(9, 256)},
      {"two equal symbols", 1, ans + "1 1 0 0"},
      {"33 symbols in an alphabet of 32", 1, ans + "0 1 1 101 00000"},
      {"shift 14", 1, ans + "0 0 111 111"},
      {"nothing but a run", 1, ans + "0 0 0 0 1000001 0"},
      {"nothing left for the omitted count", 1, ans + "0 0 0 0 1000000 1000000 1000000"},
      {"a prefix alphabet above 32768", 1, "0 1 1111 1 1111" + Field(15, 0)},
  };
  for (const auto& c : kCases) {
    // The zeros keep the reader from simply running out of bits, which would hide whether the
    // named fault was noticed.
    const std::vector<uint8_t> bytes = BytesOfBits(c.bits + std::string(256, '0'));
    BitReader reader(bytes);
    EntropyCode code;
    ContextMap map;
    EXPECT_ERROR(ReadEntropyCode(DefaultMemoryManager(), reader, c.num_contexts, &code, &map))
        << c.fault;
  }
}

// What is read from a corrupt stream is arbitrary, but it never comes from uninitialised memory.
TEST(EntropyCode, CorruptStreamsGiveReproducibleValues) {
  // A value taken from memory that was never written would differ between the fills 0 and 0xFF. A
  // refused code gives an empty list, so both runs also have to agree on the refusal.
  const auto decode = [](ByteSpan bytes, uint8_t fill) {
    TrackingMemory memory;
    memory.SetFill(fill);
    BitReader reader(bytes);
    EntropyCode code;
    ContextMap map;
    std::vector<uint32_t> values;
    if (!ReadEntropyCode(memory.manager(), reader, 4, &code, &map).ok()) return values;
    SymbolReader symbols = Must(MakeSymbolReader(code, reader, 7, 200));
    for (size_t i = 0; i < 200; ++i) values.push_back(symbols.ReadValue(map[i % 4], reader));
    return values;
  };
  Tokens tokens = MakeTokens(100, 4, Geometric);
  // Appending what is already there gives four copies of the same 100 tokens, and so long matches
  // for LZ77.
  for (size_t i = 0; i < 300; ++i) tokens.push_back(tokens[i]);
  Random random(1);
  for (const bool prefix : {false, true}) {
    EntropyCoderOptions options;
    options.lz77_method = Lz77Method::kGreedy;
    options.force_prefix_codes = prefix;
    const EncodedStreams valid = RoundTrip({tokens}, 4, options);
    ASSERT_TRUE(valid.code.lz77.enabled);
    for (int round = 0; round < 500; ++round) {
      std::vector<uint8_t> bytes(valid.writer.Bytes().begin(), valid.writer.Bytes().end());
      // XOR with a number from 1 to 255 always changes the byte.
      bytes[random.Below(bytes.size())] ^= static_cast<uint8_t>(1 + random.Below(255));
      ASSERT_EQ(decode(bytes, 0), decode(bytes, 0xFF));
    }
  }
}

TEST(EntropyCode, EveryFailedAllocationFailsTheWrite) {
  Tokens tokens = MakeTokens(150, 3, Geometric);
  for (size_t i = 0; i < 300; ++i) tokens.push_back(tokens[i]);
  EntropyCoderOptions options;
  options.lz77_method = Lz77Method::kOptimal;
  options.hybrid_uint_mode = HybridUintMode::kFixed420;
  // Each round refuses a later allocation. The loop ends with the first round in which nothing was
  // refused, so the number of allocations need not be known.
  for (size_t call = 0;; ++call) {
    TrackingMemory memory;
    memory.FailCall(call);
    {
      EncodedStreams encoded(memory.manager());
      const bool ok = EncodeStreams({tokens}, 3, options, &encoded).ok();
      // A refusal has to surface as an error, and nothing else may cause one.
      ASSERT_EQ(ok, memory.refusals() == 0) << call;
    }
    // The inner scope has destroyed `encoded`, so a block that is still alive here has leaked.
    ASSERT_EQ(memory.live_blocks(), 0u);
    if (memory.refusals() == 0) break;
  }
}

}  // namespace
}  // namespace vorn::test
