/*
 * Checks LZ77 from both ends: the reader on copies placed by hand, and the search on values with
 * known repeats. A HandMadeStream gathers tokens, then Open encodes them, reads the code back and
 * leaves the bit reader at the first symbol, so Read and direct calls on the returned reader
 * advance through the same input. All tokens must be added before Open. On the encoder's side,
 * Search runs one method over a single stream and returns the rewritten tokens, while two tests
 * use RoundTrip, which also decodes what was written.
 */
#include <gmock/gmock.h>

#include "entropy/token_streams.h"
#include "support/random.h"
#include "support/tracking_memory.h"
#include "vorn/entropy/encode/lz77_search.h"

namespace vorn::test {
namespace {

using testing::ElementsAre;
using Values = std::vector<uint32_t>;

Tokens AsTokens(const Values& values) {
  Tokens tokens;
  for (const uint32_t value : values) tokens.emplace_back(0, value);
  return tokens;
}

// A stream of two contexts whose copies are given, not searched for.
class HandMadeStream {
 public:
  HandMadeStream& Add(const Values& values, uint32_t context = 0) {
    for (const uint32_t value : values) tokens_.emplace_back(context, value);
    return *this;
  }

  // A copy takes two tokens: its length in context 0, less the minimum so that the shortest copy
  // is 0, and then its distance symbol in context 2, the one after the two that Open declares. A
  // length below the minimum would wrap around, as the subtraction is unsigned.
  HandMadeStream& Copy(uint32_t length, uint32_t distance_symbol) {
    tokens_.push_back(EntropyToken::CopyLength(0, length - Lz77Settings::kDefaultMinLength));
    tokens_.emplace_back(2, distance_symbol);
    return *this;
  }

  // The result refers to a member, so the stream must outlive its use.
  SymbolReader& Open(uint32_t row_width, bool prefix = false) {
    EntropyCoderOptions options;
    options.fresh_code = false;
    options.clustering_mode = ClusteringMode::kFarthestFirst;
    // LZ77 is switched on by hand before encoding, since the copies already stand in the tokens
    // instead of coming from the search.
    encoded_.code.lz77.enabled = true;
    encoded_.code.use_prefix_codes = prefix;
    EXPECT_OK(EncodeStreams({tokens_}, 2, options, &encoded_));
    bits = BitReader(encoded_.writer.Bytes());
    EXPECT_OK(ReadEntropyCode(memory.manager(), bits, 2, &code_, &map));
    return symbols_ = Must(MakeSymbolReader(code_, bits, row_width));
  }

  // Values are asked for in context 0, so plain values added in context 1 must be read by other
  // means. Copied ones may come from either context.
  Values Read(size_t count) {
    Values values;
    while (values.size() < count) values.push_back(symbols_.ReadValue(map[0], bits));
    return values;
  }

  TrackingMemory memory;
  BitReader bits;
  ContextMap map;

 private:
  Tokens tokens_;
  EncodedStreams encoded_{DefaultMemoryManager()};
  EntropyCode code_;
  SymbolReader symbols_;
};

// Nine values precede the copy, so distance 4, which is symbol 3 without rows, starts at the 6.
// With rows, the first 120 symbols name nearby places and later ones count on from distance 1: 121
// gives 121 - 120 + 1 = 2, which copies 8, 9 and then the 8 just written. Distances beyond the
// nine values are cut to nine.
TEST(Lz77Reading, DistanceSymbolsMeanWhatTheStandardSays) {
  const struct {
    uint32_t row_width, symbol;
    Values copied;
  } kCases[] = {
      {0, 0, {9, 9, 9}},          {0, 3, {6, 7, 8}},  // The symbol plus one.
      {4, 0, {6, 7, 8}},          {4, 1, {9, 9, 9}},  // Above, and to the left.
      {4, 2, {5, 6, 7}},          {4, 3, {7, 8, 9}},  // Above left, and above right.
      {4, 121, {8, 9, 8}},        {1, 9, {9, 9, 9}},  // Past the special ones; less than 1.
      {0, UINT32_MAX, {1, 2, 3}}, {UINT32_MAX, 119, {1, 2, 3}},  // Before the start.
  };
  for (const auto& c : kCases) {
    HandMadeStream stream;
    stream.Add({1, 2, 3, 4, 5, 6, 7, 8, 9}).Copy(3, c.symbol).Open(c.row_width);
    stream.Read(9);
    EXPECT_EQ(stream.Read(3), c.copied) << c.row_width << " " << c.symbol;
  }
}

TEST(Lz77Reading, ACopyAtTheStartGivesZeros) {
  HandMadeStream stream;
  // Symbol 17 means distance 18, but no value comes before it. The 5 shows that reading stays in
  // step after the zeros.
  stream.Copy(4, 17).Add({5}).Open(0);
  EXPECT_THAT(stream.Read(5), ElementsAre(0, 0, 0, 0, 5));
}

TEST(Lz77Reading, SingleValueWaitsForCopiesAndFeedsLaterOnes) {
  HandMadeStream stream;
  // Context 1 holds nothing but sevens, so its code has a single value. The first copy has
  // distance 2 and continues 1, 2 with 1, 2, 1.
  stream.Add({1, 2}).Copy(3, 1).Add(Values(500, 7), 1).Copy(3, 500).Add(Values(100, 1));
  SymbolReader& symbols = stream.Open(0);
  uint32_t value = 0;
  EXPECT_FALSE(symbols.SingleValue(stream.map[0], 1, &value));
  EXPECT_THAT(stream.Read(3), ElementsAre(1, 2, 1));
  // Two values of the copy are still due here, and they must come out before any sevens.
  EXPECT_FALSE(symbols.SingleValue(stream.map[1], 500, &value));
  EXPECT_THAT(stream.Read(2), ElementsAre(2, 1));
  ASSERT_TRUE(symbols.SingleValue(stream.map[1], 500, &value));
  EXPECT_EQ(value, 7u);
  // The 500 sevens taken in one call must have entered the window: distance 501 from position 505
  // reaches position 4, the last 1 of the first copy, and then two sevens.
  EXPECT_THAT(stream.Read(3), ElementsAre(1, 7, 7));
}

TEST(Lz77Reading, RunOnlyAndGeneralCursorsMayTakeTurns) {
  HandMadeStream stream;
  Values expected(4, 0);
  stream.Copy(4, 1);
  for (uint32_t value = 10; value < 60; ++value) {
    // In rows of 16, symbol 1 is the value to the left, so each copy extends a run. Value 10 is
    // written once and copied 3 + 10 % 4 = 5 times, six tens in all.
    stream.Add({value}).Copy(3 + value % 4, 1);
    expected.insert(expected.end(), 4 + value % 4, value);
  }
  SymbolReader& symbols = stream.Open(/*row_width=*/16, /*prefix=*/true);
  ASSERT_TRUE(symbols.IsRunOnly());
  // Repeating the last value needs no window of past values, and this bound would catch a large
  // one being allocated.
  EXPECT_LT(stream.memory.peak_bytes(), 65536u);

  Values values;
  while (values.size() < expected.size()) {
    // Every run is at least four long, so the two ways of reading change places within each of
    // them. The short-lived cursor must take over a half-read run from the reader and hand back
    // what is left.
    if (values.size() % 3 == 0) {
      values.push_back(symbols.ReadValue(stream.map[0], stream.bits));
    } else {
      values.push_back(SymbolCursor<RunOnlyCoding>(symbols, stream.bits).ReadValue(stream.map[0]));
    }
  }
  EXPECT_EQ(values, expected);
}

// Values read after the checkpoint overwrite the very slots that the longest distance copies from.
TEST(Lz77Reading, ACheckpointRestoresAFullWindow) {
  HandMadeStream stream;
  // The five values and the copy of the last one fill the window exactly. The largest distance is
  // then cut to the window size and reaches back to 1, 2, 3, the oldest values in it.
  stream.Add({1, 2, 3, 4, 5}).Copy(kLz77WindowSize - 5, 0).Copy(3, UINT32_MAX).Add({8, 9});
  SymbolReader& symbols = stream.Open(0);
  {
    // The inner block ends the cursor before the state is saved.
    SymbolCursor<SymbolCoding<false, true>> cursor(symbols, stream.bits);
    for (size_t i = 0; i < kLz77WindowSize; ++i) cursor.ReadValue(stream.map[0]);
  }
  SymbolReaderCheckpoint checkpoint;
  symbols.SaveState(&checkpoint);
  // SaveState is not given the bit reader, so the position in the input has to be kept and put
  // back separately.
  const BitReader position = stream.bits;

  const uint8_t garbage[] = {0x5A, 0xC3, 0x96, 0x0F, 0x33, 0x71, 0xE8, 0x24};
  stream.bits = BitReader(garbage);
  for (size_t i = 0; i < 20; ++i) symbols.ReadValue(stream.map[2], stream.bits);

  symbols.RestoreState(checkpoint);
  stream.bits = position;
  EXPECT_THAT(stream.Read(5), ElementsAre(1, 2, 3, 8, 9));
  // The final state can only be right if the decoder's own state was restored along with the
  // window.
  EXPECT_OK(symbols.CheckFinalState());
}

// The search rewrites the stream in place. LZ77 must be reported as enabled exactly when the
// stream got shorter. With one context for values, distances are in context 1.
Tokens Search(const Values& values, Lz77Method method, uint32_t row_width) {
  EntropyCoderOptions options;
  options.lz77_method = method;
  options.stream_widths = {&row_width, 1};
  TokenStream stream(DefaultMemoryManager());
  EXPECT_OK(stream.Assign(AsTokens(values)));
  Lz77Settings lz77;
  EXPECT_OK(ApplyLz77(DefaultMemoryManager(), options, 1, {&stream, 1}, &lz77));
  EXPECT_EQ(lz77.enabled, stream.size() < values.size());
  return {stream.begin(), stream.end()};
}

// The period also seeds the generator, so Periodic(p, p) is the beginning of every longer result
// with the same p. The period must be at least 1 and no more than the length.
Values Periodic(size_t period, size_t length) {
  Random random(period);
  Values values;
  while (values.size() < period) values.push_back(random.Below(1000));
  while (values.size() < length) values.push_back(values[values.size() - period]);
  return values;
}

TEST(Lz77Search, FindsTheObviousCopy) {
  const struct {
    Lz77Method method;
    uint32_t period, row_width, distance_symbol;
  } kCases[] = {{Lz77Method::kRuns, 1, 0, 0},      {Lz77Method::kRuns, 1, 10, 1},
                {Lz77Method::kGreedy, 10, 0, 9},   {Lz77Method::kGreedy, 10, 10, 0},
                {Lz77Method::kGreedy, 21, 10, 6},  {Lz77Method::kGreedy, 500, 10, 619},
                {Lz77Method::kOptimal, 10, 10, 0}, {Lz77Method::kOptimal, 500, 0, 499}};
  for (const auto& c : kCases) {
    Tokens expected = AsTokens(Periodic(c.period, c.period));
    // One copy must cover everything after the first period. Its length is stored less the minimum
    // of 3, so period 10 gives 887.
    expected.push_back(EntropyToken::CopyLength(0, 900 - c.period - 3));
    expected.emplace_back(1, c.distance_symbol);
    EXPECT_EQ(Search(Periodic(c.period, 900), c.method, c.row_width), expected) << c.period;
  }
}

// At the last 2000 a match of three values starts, back at the very first one. Skipping one value
// finds all 40 of the passage at distance 41, so the 2000 must stay a plain value.
TEST(Lz77Search, AMatchGivesWayToALongerOneAtTheNextPosition) {
  const Values passage = Periodic(40, 40);
  Values values = {2000, passage[0], passage[1], 2001};
  values.insert(values.end(), passage.begin(), passage.end());
  values.push_back(2000);
  Tokens expected = AsTokens(values);
  values.insert(values.end(), passage.begin(), passage.end());
  expected.insert(expected.end(), {EntropyToken::CopyLength(0, 40 - 3), {1, 41 - 1}});
  EXPECT_EQ(Search(values, Lz77Method::kGreedy, 0), expected);
}

TEST(Lz77Search, LeavesStreamsAloneThatItCannotImprove) {
  for (const Lz77Method method : {Lz77Method::kRuns, Lz77Method::kGreedy, Lz77Method::kOptimal}) {
    // A hundred equal values cost nothing once the code is known, and random ones offer no useful
    // repeat, so a copy would only add bits.
    for (const Values& values : {Values(100, 0), Periodic(300, 300)}) {
      EXPECT_EQ(Search(values, method, 0), AsTokens(values));
    }
  }
}

TEST(Lz77Search, MixturesOfRunsAndRepeatsComeBack) {
  Random random(1);
  std::vector<Tokens> streams(3);
  for (Tokens& tokens : streams) {
    while (tokens.size() < 2500) {
      const size_t distance = random.OneIn(3) ? 1 : 1 + random.Below(random.OneIn(2) ? 40 : 2000);
      // Before enough values exist to reach back so far, the piece is made of zeros, which also
      // keeps the index below from going under the start.
      const bool zeros = random.OneIn(3) || distance > tokens.size();
      for (size_t length = random.Below(random.OneIn(8) ? 300 : 12); length > 0; --length) {
        tokens.emplace_back(random.Below(2), zeros ? 0 : tokens[tokens.size() - distance].value);
      }
      tokens.emplace_back(0, random.Below(3000));
    }
  }
  // The third stream has no width, and its distances are plain numbers.
  const uint32_t widths[] = {17, 1};
  std::vector<uint64_t> sizes;
  for (int method = 0; method < 4; ++method) {
    EntropyCoderOptions options;
    options.lz77_method = static_cast<Lz77Method>(method);
    options.stream_widths = widths;
    sizes.push_back(RoundTrip(streams, 2, options).writer.BitsWritten());
  }
  EXPECT_LT(sizes[1], sizes[0]);
  EXPECT_LT(sizes[2], sizes[1]);
  EXPECT_LT(sizes[3], sizes[1]);
}

// Zero runs are skipped over unseen, and their lengths saturate at the size of the window.
TEST(Lz77Search, AValueAfterAWindowOfZerosIsNotLost) {
  Values values(kLz77WindowSize + 3000, 0);
  // The first run of zeros is 100 longer than the window, so a length that stops at the window
  // size ends short of the 77.
  values[kLz77WindowSize + 100] = 77;
  values[kLz77WindowSize + 2000] = 78;
  EntropyCoderOptions options;
  options.lz77_method = Lz77Method::kGreedy;
  options.hybrid_uint_mode = HybridUintMode::kFixed420;
  options.force_prefix_codes = true;  // So that a zero costs a whole bit.
  EXPECT_TRUE(RoundTrip({AsTokens(values)}, 1, options).code.lz77.enabled);
}

// Searching anew from each position of so long a match would take minutes.
TEST(Lz77Search, TheOptimalParseIsQuickOnRepeatedRows) {
  // The first 300 values have to be written out, which leaves fewer than ten tokens for the 59700
  // that repeat them.
  EXPECT_LT(Search(Periodic(300, 60000), Lz77Method::kOptimal, 300).size(), 310u);
}

}  // namespace
}  // namespace vorn::test
