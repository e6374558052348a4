/*
 * Checks the writers of patches, splines and noise by reading back what they wrote. For patches
 * and splines, ExpectStream decodes the bits with a ContextReader and compares them with a list of
 * (context, value) tokens, which pins down the order and the context of each value and not just
 * the content. Two tests also look at the code itself to see that LZ77 is off, and the noise tests
 * go through the table's own reader. The writers share one StatsLayer and get no statistics
 * object.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "support/expect_status.h"
#include "support/written_codes.h"
#include "vorn/analysis/noise_estimate.h"
#include "vorn/analysis/patch_dictionary.h"
#include "vorn/analysis/spline_writer.h"
#include "vorn/entropy/decode/context_reader.h"

namespace vorn::test {
namespace {

constexpr StatsLayer kLayer = StatsLayer::kHeaders;

// Contexts with their values.
using Tokens = std::vector<std::pair<uint32_t, uint32_t>>;

// Tokens must be read in the order they were written, as each read moves the reader on, so the
// first mismatch ends the check. The last two lines make sure that nothing is left over: the
// entropy coder ends in its proper state and the reader has used exactly as many bits as were
// written.
void ExpectStream(const BitWriter& writer, size_t num_contexts, const Tokens& tokens) {
  BitReader bits(writer.Bytes());
  ContextReader reader(bits);
  ASSERT_OK(reader.Begin(DefaultMemoryManager(), num_contexts));
  for (size_t i = 0; i < tokens.size(); ++i) {
    ASSERT_EQ(reader.Read(tokens[i].first), tokens[i].second) << "token " << i;
  }
  EXPECT_OK(reader.CheckFinalState());
  EXPECT_EQ(bits.BitsConsumed(), writer.BitsWritten());
}

template <typename T>
ManagedVector<T> List(const std::vector<T>& values) {
  ManagedVector<T> list(DefaultMemoryManager());
  EXPECT_OK(list.Assign(values));
  return list;
}

TEST(WritePatchDictionary, MatchesTokensWorkedByHand) {
  ReferenceSlots slots;
  PatchTable patches(DefaultMemoryManager(), &slots);
  BitWriter writer(DefaultMemoryManager());
  // The table is still empty here, and an empty dictionary is refused.
  EXPECT_ERROR(WritePatchDictionary(patches, writer, kLayer, nullptr));

  // For the colour and two extra channels.
  std::vector<BlendOpParams> blendings(12);
  // Each of the four positions has three entries in a row, the colour first, so entry 4 is the
  // first extra channel of position 1 and entry 11 the second extra channel of position 3.
  blendings[0].op = BlendOp::kAdd;
  blendings[4] = {BlendOp::kAlphaBlendAbove, 1, true};
  blendings[11] = {BlendOp::kMultiply, 0, true};
  ASSERT_OK(patches.Assign(List<PatchPosition>({{10, 20, 1}, {15, 20, 1}, {12, 30, 1}, {7, 8, 0}}),
                           List<PatchReference>({{2, 0, 1, 1, 1}, {3, 4, 5, 6, 7}}),
                           List(blendings), 3));
  // Reference 1 comes first because the first three positions use it. Its sizes 6 and 7 and its
  // count of 3 are stored less one, as 5, 6 and 2. The first position is absolute and later ones
  // are signed steps: 10 to 15 is +5, coded as 10, and 15 to 12 is -3, coded as 5. After the blend
  // mode, only the alpha blend adds its channel, in context 8, while the clamp flag in context 9
  // follows both the alpha blend and the multiply.
  ASSERT_OK(WritePatchDictionary(patches, writer, kLayer, nullptr));
  // clang-format off
  ExpectStream(writer, 10, {
      {0, 2},
      {1, 3}, {3, 4}, {3, 5}, {2, 5}, {2, 6}, {7, 2},
      {4, 10}, {4, 20}, {5, 2}, {5, 0}, {5, 0},
      {6, 10}, {6, 0}, {5, 0}, {5, 4}, {8, 1}, {9, 1}, {5, 0},
      {6, 5}, {6, 20}, {5, 0}, {5, 0}, {5, 0},
      {1, 2}, {3, 0}, {3, 1}, {2, 0}, {2, 0}, {7, 0},
      {4, 7}, {4, 8}, {5, 0}, {5, 0}, {5, 3}, {9, 1}});
  // clang-format on
}

// Forty references of one size at one place, each with one patch at that place: four and then two
// equal values of ten bits in a row, which copies would code in a few bits. The dictionary is coded
// without LZ77 all the same.
TEST(WritePatchDictionary, CodesWithoutLz77) {
  constexpr uint32_t kPlace = 1000;
  std::vector<PatchPosition> positions;
  std::vector<PatchReference> references;
  Tokens tokens = {{0, 40}};
  for (uint32_t i = 0; i < 40; ++i) {
    positions.push_back({kPlace, kPlace, i});
    // The size is kPlace + 1 so that its token, stored less one, repeats kPlace.
    references.push_back({0, kPlace, kPlace, kPlace + 1, kPlace + 1});
    const Tokens reference = {{1, 0},      {3, kPlace}, {3, kPlace},
                              {2, kPlace}, {2, kPlace}, {7, 0},
                              {4, kPlace}, {4, kPlace}, {5, static_cast<uint32_t>(BlendOp::kAdd)}};
    tokens.insert(tokens.end(), reference.begin(), reference.end());
  }
  ReferenceSlots slots;
  PatchTable patches(DefaultMemoryManager(), &slots);
  ASSERT_OK(patches.Assign(List(positions), List(references),
                           List(std::vector<BlendOpParams>(40, {BlendOp::kAdd, 0, false})), 1));
  BitWriter writer(DefaultMemoryManager());
  ASSERT_OK(WritePatchDictionary(patches, writer, kLayer, nullptr));
  EXPECT_FALSE(CodeEnablesLz77(writer.Bytes(), kNumPatchContexts));
  ExpectStream(writer, kNumPatchContexts, tokens);
}

TEST(WriteSplines, MatchesTokensWorkedByHand) {
  std::vector<QuantizedSpline> list(2);
  list[0].start = {10.5f, 2.5f};
  list[0].deltas = List<SplineDelta>({{3, 0}, {-1, 4}});
  list[0].color_dct[1][0] = -3;
  list[0].sigma_dct[31] = 2;
  list[1].start = {16, -2};
  SplineSet splines(DefaultMemoryManager());
  ASSERT_OK(splines.Assign(-1, list));
  BitWriter writer(DefaultMemoryManager());
  // Starts are rounded, 10.5 to 11 and 2.5 to 3. The second start is coded as a step from the
  // first: 16 - 11 = 5 becomes 10, and -2 - 3 = -5 becomes 9. The count of splines is stored less
  // one, and the adjustment -1 becomes 1.
  ASSERT_OK(WriteSplines(splines, writer, kLayer, nullptr));

  Tokens tokens = {{2, 1}, {1, 11}, {1, 3}, {1, 10}, {1, 9}, {0, 1},
                   {3, 2}, {4, 6},  {4, 0}, {4, 1},  {4, 8}};
  // The 128 coefficients are three colour transforms of 32 and then the sigma transform. Entry 32
  // is color_dct[1][0], where -3 becomes 5, and entry 127 is sigma_dct[31], where 2 becomes 4.
  for (int i = 0; i < 128; ++i) tokens.emplace_back(5, i == 32 ? 5 : i == 127 ? 4 : 0);
  tokens.emplace_back(3, 0);
  tokens.insert(tokens.end(), 128, {5, 0});
  ExpectStream(writer, 6, tokens);

  // Now the spline that starts at y = -2 comes first. A first start is written as it stands, not
  // as a signed step, so the negative value is refused.
  std::swap(list[0], list[1]);
  ASSERT_OK(splines.Assign(0, list));
  EXPECT_ERROR(WriteSplines(splines, writer, kLayer, nullptr));
}

// One spline of 120 equal steps: a run of 240 values of eight bits, which copies would code in a
// few bits. Splines are coded without LZ77 all the same.
TEST(WriteSplines, CodesWithoutLz77) {
  std::vector<QuantizedSpline> list(1);
  list[0].start = {10, 20};
  list[0].deltas = List(std::vector<SplineDelta>(120, {300, 300}));
  SplineSet splines(DefaultMemoryManager());
  ASSERT_OK(splines.Assign(0, list));
  BitWriter writer(DefaultMemoryManager());
  ASSERT_OK(WriteSplines(splines, writer, kLayer, nullptr));
  EXPECT_FALSE(CodeEnablesLz77(writer.Bytes(), kNumSplineContexts));

  SplineSet read(DefaultMemoryManager());
  BitReader reader(writer.Bytes());
  // Reading the splines back shows that the long run of steps survives, as no token list is
  // compared in this test.
  ASSERT_OK(read.Decode(reader, 1 << 20));
  ASSERT_EQ(read.splines().size(), 1u);
  const auto same = [](const SplineDelta& a, const SplineDelta& b) {
    return a.dx == b.dx && a.dy == b.dy;
  };
  // Passing both ends makes a different number of steps a failure too.
  EXPECT_TRUE(std::equal(read.splines()[0].deltas.begin(), read.splines()[0].deltas.end(),
                         list[0].deltas.begin(), list[0].deltas.end(), same));
}

// Writes the table and reads it back into *read. When the writer refuses the table, its error is
// returned and *read keeps its old value.
Status WriteNoise(const NoiseIntensityTable& table, NoiseIntensityTable* read) {
  BitWriter writer(DefaultMemoryManager());
  VORN_TRY(WriteNoiseTable(table, writer, kLayer, nullptr));
  BitReader reader(writer.Bytes());
  *read = ReadNoiseIntensityTable(reader);
  return Status::Ok();
}

TEST(WriteNoiseTable, RoundsToTenBitsAndRefusesTheRest) {
  NoiseIntensityTable read;
  // In units of 1/1024 the entries are 512, 1023.49, 0.41 and 0.51, which round to 512, 1023, 0
  // and 1.
  ASSERT_OK(WriteNoise({0.5f, 0.9995f, 0.0004f, 0.0005f}, &read));
  EXPECT_EQ(read, (NoiseIntensityTable{0.5f, 1023 / 1024.0f, 0, 1 / 1024.0f}));
  // 1.0 would need the value 1024, one more than ten bits hold, and a negative entry has no code.
  // 0.001 would round to 1/1024, yet it is refused as the only entry that is not zero, although
  // smaller ones pass beside 0.5 above.
  for (const float entry : {0.001f, 1.0f, -0.5f}) EXPECT_ERROR(WriteNoise({entry}, &read));
}

TEST(PhotonNoise, MatchesTheSensorModelAndIsAlwaysWritable) {
  // At 24 megapixels and ISO 6400 middle grey is 126.7 electrons. Entry 2 stands for the linear
  // value 0.1370: 96.4 electrons, a deviation of 10.28, and a slope of 1.278.
  EXPECT_NEAR(NoiseTableFromPhotonNoise(6000, 4000, 6400)[2], 0.18 / 126.7 * 10.28 * 1.278 / 0.3516,
              1e-4);
  NoiseIntensityTable read;
  // The extremes would give next to no noise or far too much, and the table must still be one that
  // the writer takes.
  for (const float iso : {1e-3f, 100.0f, 1e5f, 1e12f}) {
    EXPECT_OK(WriteNoise(NoiseTableFromPhotonNoise(6000, 4000, iso), &read)) << iso;
  }
}

}  // namespace
}  // namespace vorn::test
