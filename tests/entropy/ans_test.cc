/*
 * Tests ANS coding from the bottom up: the alias tables that map slots to symbols, the histograms
 * as stored in the stream, and a whole token stream. Each layer is pinned by an example worked by
 * hand, since a writer and a reader that share a mistake would still agree. Random counts then
 * cover shapes that nobody would write down. Expected bits are given as text in the order of the
 * stream, with spaces between the fields.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <numeric>
#include <set>

#include "entropy/bit_strings.h"
#include "support/expect_status.h"
#include "support/random.h"
#include "vorn/entropy/ans_alias_table.h"
#include "vorn/entropy/decode/ans_histogram.h"
#include "vorn/entropy/decode/context_reader.h"
#include "vorn/entropy/encode/entropy_encoder.h"

namespace vorn::test {
namespace {

using Counts = std::vector<uint32_t>;

std::string BitsOfDistribution(const AnsDistribution& distribution) {
  BitWriter writer(DefaultMemoryManager());
  EXPECT_OK(writer.WriteWithBudget(8192, [&] {
    BitSink sink(writer);
    WriteAnsCounts(distribution, sink);
    return Status::Ok();
  }));
  return BitsOf(writer);
}

// Counts of very different sizes, with gaps and runs. The last is not zero.
Counts RandomCounts(Random& random, size_t max_size) {
  Counts counts(1 + random.Below(max_size));
  const uint32_t max_log = 1 + random.Below(22);
  for (size_t i = 0; i < counts.size();) {
    // The bound is at most 2 << 21, so counts stay below 2^22. A run can be drawn as 0, which
    // writes nothing and draws again.
    const uint32_t count = random.OneIn(4) ? 0 : random.Below(2u << random.Below(max_log));
    for (size_t run = random.OneIn(8) ? random.Below(40) : 1; run > 0 && i < counts.size(); --run) {
      counts[i++] = count;
    }
  }
  counts.back() = std::max(counts.back(), 1u);
  return counts;
}

// Writer and reader share the table, so only this pins the order in which buckets are topped up.
TEST(AnsAliasTable, MatchesATableWorkedByHand) {
  AnsAliasEntry table[32];
  // The 4096 slots form 32 buckets of 128. Symbol 1 keeps the first 62 places of bucket 1, up to
  // slot 189, and symbol 0 fills it up. The other 128 of its 190 slots make up bucket 31, so slot
  // 3968 has offset 62.
  ASSERT_OK(BuildAnsAliasTable(Counts{3900, 190, 6}, 5, table));
  const struct {
    uint32_t slot, symbol, frequency, offset;
  } kCases[] = {{0, 0, 3900, 0},     {127, 0, 3900, 127},  {128, 1, 190, 0},
                {189, 1, 190, 61},   {190, 0, 3900, 3834}, {261, 2, 6, 5},
                {262, 0, 3900, 128}, {384, 0, 3900, 250},  {3840, 0, 3900, 3706},
                {3968, 1, 190, 62}};
  for (const auto& c : kCases) {
    EXPECT_THAT(FindAnsSlotOwner(table, c.slot, 7),
                testing::FieldsAre(c.symbol, c.frequency, c.offset))
        << c.slot;
  }
}

TEST(AnsAliasTable, GivesEachSymbolItsCountOfSlots) {
  Random random(1);
  for (uint32_t round = 0; round < 40; ++round) {
    const uint32_t log_size = 5 + round % 4;
    const Counts counts =
        ChooseAnsShift(RandomCounts(random, 1 << log_size), AnsShiftSearch::kThreeShifts)
            .distribution.counts;
    AnsAliasEntry table[kAnsMaxAlphabetSize];
    ASSERT_OK(BuildAnsAliasTable(counts, log_size, table));
    std::set<std::pair<uint32_t, uint32_t>> seen;
    for (uint32_t slot = 0; slot < kAnsTotal; ++slot) {
      const AnsSlotOwner owner = FindAnsSlotOwner(table, slot, kAnsLogTotal - log_size);
      ASSERT_EQ(owner.frequency, counts.at(owner.symbol));
      ASSERT_LT(owner.offset, owner.frequency);
      // No pair may turn up twice. As offsets stay below the frequency and the frequencies add up
      // to the number of slots, each symbol then owns exactly its share.
      ASSERT_TRUE(seen.emplace(owner.symbol, owner.offset).second);
    }
  }
}

// A decoder keeps the tables of all histograms in a row and puts the histogram above the slot.
TEST(AnsAliasTable, FindsTheSlotsOfALaterTableInARow) {
  AnsAliasEntry tables[3 * 32];
  ASSERT_OK(BuildAnsAliasTable(Counts{4096}, 5, tables));
  ASSERT_OK(BuildAnsAliasTable(Counts{3900, 190, 6}, 5, tables + 32));
  ASSERT_OK(BuildAnsAliasTable(Counts{0, 0, 2048, 2048}, 5, tables + 64));
  for (uint32_t histogram = 0; histogram < 3; ++histogram) {
    // The step of 61 does not divide the bucket size, so the samples fall on changing places
    // within the buckets.
    for (uint32_t slot = 0; slot < kAnsTotal; slot += 61) {
      const AnsSlotOwner alone = FindAnsSlotOwner(tables + 32 * histogram, slot, 7);
      // For histogram 2 and slot 0 this is 8192, and 8192 >> 7 = 64 is the first entry of the
      // third table.
      EXPECT_THAT(FindAnsSlotOwner(tables, histogram << kAnsLogTotal | slot, 7),
                  testing::FieldsAre(alone.symbol, alone.frequency, alone.offset))
          << histogram << " " << slot;
    }
  }
}

TEST(AnsHistogram, MatchesBitsWorkedByHand) {
  // One count is left out wherever it follows from the others: the second case stores 96, and 4096
  // - 96 gives 4000. A flat histogram stores no counts at all. 4096 / 3 leaves a remainder of 1,
  // which goes to the first symbol.
  const struct {
    AnsDistribution distribution;
    std::string bits;
  } kCases[] = {
      {{{0, 0, 4096}}, "1 0  1 100 0"},
      {{{96, 4000}}, "1 1  0  1 000 " + Field(12, 96)},
      {{{1366, 1365, 1365}, /*is_flat=*/true}, "0 1  1 100 0"},
      // Shift 0 and nine counts: the omitted one, two spelled out, a run of five, and the last.
      {{{2048, 256, 256, 256, 256, 256, 256, 256, 256}, false, 0, 0},
       "0 0  0  1 010 01  011 011 011  1000001 1 000  011"},
      // Shift 6: log counts 2, 11 (omitted), 0, 6 and 11, then mantissas of 1, 3 and 5 bits.
      {{{3, 2901, 0, 40, 1152}, false, 6, 1},
       "0 0  110 11  1 100 0  1111 100001 10001 001 100001  1 010 00100"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(BitsOfDistribution(c.distribution), WithoutSpaces(c.bits));
    const std::vector<uint8_t> bytes = BytesOfBits(c.bits);
    BitReader reader(bytes);
    EXPECT_EQ(Must(ReadAnsCounts(reader)), c.distribution.counts);
    // The reader must stop right behind the histogram, or whatever follows would be misread.
    EXPECT_EQ(reader.BitsConsumed(), WithoutSpaces(c.bits).size());
  }
}

TEST(AnsHistogram, AnyCountsGetADistributionThatReadsBack) {
  Random random(2);
  for (int round = 0; round < 600; ++round) {
    const Counts counts = RandomCounts(random, kAnsMaxAlphabetSize);
    const AnsDistribution distribution =
        ChooseAnsShift(counts, static_cast<AnsShiftSearch>(round % 3)).distribution;
    for (size_t i = 0; i < counts.size(); ++i) {
      // A symbol that occurs must keep a nonzero frequency, or it could not be coded.
      ASSERT_TRUE(counts[i] == 0 || distribution.counts[i] != 0);
    }
    const std::vector<uint8_t> bytes = BytesOfBits(BitsOfDistribution(distribution));
    BitReader reader(bytes);
    ASSERT_EQ(Must(ReadAnsCounts(reader)), distribution.counts);
  }
}

// With 32 equally likely symbols a slot is the symbol times 128 plus the offset, which makes the
// states easy to follow: 0x98180, refilled to 0x4C003100, then 0x2600180 and 0x130000.
TEST(AnsStream, MatchesBitsWorkedByHand) {
  const std::string description = "0  0 00  000  0 1 1 001 1111";
  const std::string bits = description + Field(32, 0x98180) + Field(16, 0x3100) + "01  1  10";
  // The symbol gives the number of bits in a value, and the bits below the top one follow it. So
  // 6, 3 and 5 become symbols 3, 2 and 3 with the extra bits 10, 1 and 01, written above from the
  // low bit. The 16-bit refill comes before them because the first symbol already drains the
  // state.
  const EntropyToken tokens[] = {{0, 6}, {0, 3}, {0, 5}};

  const std::vector<uint8_t> bytes = BytesOfBits(bits);
  BitReader reader(bytes);
  ContextReader stream(reader);
  ASSERT_OK(stream.Begin(DefaultMemoryManager(), 1));
  for (const EntropyToken& token : tokens) {
    // The final state may be reached only after the last token, so the check must fail before each
    // read.
    EXPECT_ERROR(stream.CheckFinalState());
    EXPECT_EQ(stream.Read(0), token.value);
  }
  EXPECT_OK(stream.CheckFinalState());

  BuiltEntropyCode code;
  code.log_alphabet_size = 5;
  // The parentheses matter: Counts(32, 128) is 32 counts of 128, while braces would make two
  // counts.
  code.histograms.push_back({{0, 0, 0}, Must(BuildAnsCode({Counts(32, 128), true}, 5)), {}});
  const uint8_t context_map[] = {0};
  BitWriter writer(DefaultMemoryManager());
  ASSERT_OK(WriteStoredEntropyCode(code, context_map, writer, StatsLayer::kHeaders, nullptr));
  ASSERT_OK(
      WriteTokensWithBudget(tokens, code, context_map, 0, writer, StatsLayer::kHeaders, nullptr));
  EXPECT_EQ(BitsOf(writer), WithoutSpaces(bits));
}

}  // namespace
}  // namespace vorn::test
