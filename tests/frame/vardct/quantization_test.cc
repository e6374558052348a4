/*
 * Checks the quantization side of VarDCT decoding piece by piece, without a whole frame.
 * Hand-written bits go through SectionWriter and BitReader into DequantTables, and the resulting
 * matrices are held against reference formulas, known means or an expected refusal. ComputeOnce
 * has to run for a kind before its matrices are looked at. Quantizer, the bias adjustment and LF
 * smoothing are driven directly with small inputs, whose results are worked out by hand or by a
 * reference in double precision.
 */
#include <gmock/gmock.h>

#include <array>
#include <cmath>
#include <vector>

#include "support/expect_status.h"
#include "support/stream_sections.h"
#include "support/thread_pool.h"
#include "support/tracking_memory.h"
#include "support/vardct_formulas.h"
#include "vorn/frame/vardct/dequant_tables.h"
#include "vorn/frame/vardct/lf_smoothing.h"
#include "vorn/frame/vardct/quant_bias.h"
#include "vorn/frame/vardct/quantizer.h"
#include "vorn/modular/group_header.h"

namespace vorn::test {
namespace {

using testing::ElementsAre;

TEST(DequantTables, DefaultsMatchTheirBands) {
  DequantTables tables;
  ASSERT_OK(tables.ComputeOnce(DefaultMemoryManager(), kAllKindsMask));
  for (size_t table = 0; table < kNumQuantTables; ++table) {
    const TransformKind kind = FirstKindOfQuantTable(table);
    const size_t columns = QuantTableColumns(table);
    SCOPED_TRACE(table);
    for (size_t c = 0; c < 3; ++c) {
      const std::vector<double> weights =
          ReferenceQuantWeights(LibraryQuantEncoding(table), table, c);
      for (size_t i = 0; i < weights.size(); ++i) {
        // The lowest frequencies, one for each 8x8 block covered, come from the LF image, so their
        // weights are zero: for kDct8x16 these are the first 2 entries of row 0. Everywhere else
        // InverseMatrix holds the weight itself and Matrix its reciprocal.
        if (i / columns < ShortSideBlocks(kind) && i % columns < LongSideBlocks(kind)) {
          ASSERT_EQ(tables.InverseMatrix(kind, c)[i], 0);
        } else {
          ASSERT_NEAR(tables.InverseMatrix(kind, c)[i] / weights[i], 1, 2e-5) << i;
          ASSERT_NEAR(tables.Matrix(kind, c)[i] * weights[i], 1, 2e-5) << i;
        }
      }
    }
  }
  const QuantTableEncoding largest =
      LibraryQuantEncoding(QuantTableIndex(TransformKind::kDct256x256));
  const auto& bands = largest.band_params.bands;
  EXPECT_THAT((std::array{bands[0][0], bands[1][0], bands[2][0]}),
              ElementsAre(95864.664f, 33520.766f, 17972.096f));
}

// The formulas above take their bands from the library. These figures were worked out apart from
// it, in double precision, and every band and parameter of a table has its share in them.
TEST(DequantTables, DefaultsHaveTheKnownGeometricMeans) {
  // A row for each table, in the order of the table indices, and a column for each channel.
  constexpr double kMeansOfHfWeights[kNumQuantTables][3] = {
      {1633.688, 346.666, 74.0924},   {314.2523, 68.12576, 20.18694},
      {539.0565, 165.45, 38.14508},   {2200, 392, 73.72164},
      {1426.727, 693.7735, 86.6736},  {1640.347, 1089.971, 87.90423},
      {2021.55, 438.3761, 86.79458},  {675.5662, 1400.464, 583.2642},
      {2616.639, 785.8692, 144.7899}, {763.2466, 262.4282, 112.7406},
      {859.9821, 207.2194, 64.9456},  {3696.11, 2726.3, 346.1567},
      {2367.233, 1818.488, 224.5883}, {7396.535, 5459.857, 693.4388},
      {4738.732, 3644.362, 450.2911}, {14797.29, 10926.89, 1387.989},
      {9481.599, 7295.974, 901.6757},
  };
  DequantTables tables;
  ASSERT_OK(tables.ComputeOnce(DefaultMemoryManager(), kAllKindsMask));
  for (size_t table = 0; table < kNumQuantTables; ++table) {
    const TransformKind kind = FirstKindOfQuantTable(table);
    for (size_t c = 0; c < 3; ++c) {
      double log_sum = 0;
      for (const float weight :
           Span<const float>(tables.InverseMatrix(kind, c), CoefficientCount(kind))) {
        if (weight != 0) log_sum += std::log(double{weight});
      }
      // The sum leaves out the zero LF entries, whose logarithm would be infinite, so the divisor
      // must leave them out too: kDct8x16 has 128 coefficients and covers 2 blocks, which makes
      // 126.
      const double mean = std::exp(log_sum / (CoefficientCount(kind) - CoveredBlocks(kind)));
      EXPECT_NEAR(mean / kMeansOfHfWeights[table][c], 1, 5e-6) << table << ", " << c;
    }
  }
}

// Only a predictor can tell the shape of the image that carries the table.
TEST(DequantTables, AnOblongRawTableIsCodedAsAnImageAsWideAsItIsHigh) {
  constexpr size_t kTable = QuantTableIndex(TransformKind::kDct8x16);
  SectionWriter out;
  out.Put(3, static_cast<uint32_t>(QuantEncodingMode::kRaw));
  out.PutF16(1);
  ModularGroupHeader header;
  out.PutBundle(header);
  // One leaf that predicts the sample above, or in the first row the one to the left, plus 1.
  Tokens tree;
  // Each value goes to a context of its own, 1 to 5, so the order of the list matters.
  size_t context = 1;
  for (const size_t value : {0, 2, 2, 0, 0}) tree.Add(context++, value);
  out.PutStream(6, std::move(tree));
  Tokens residuals;
  // With all 384 residuals zero, each sample is just its prediction plus the leaf's offset.
  for (size_t i = 0; i < 3 * 128; ++i) residuals.Add(0, 0);
  out.PutStream(1, std::move(residuals));

  BitReader reader(out.bits.Bytes());
  const QuantTableEncoding encoding =
      Must(ReadQuantTableEncoding(DefaultMemoryManager(), kTable, reader, {}));
  std::vector<int32_t> expected(3 * 128);
  // An image 8 wide and 16 high counts from 1 to 8 along its first row and adds 1 for each row
  // down, so i = 8 gives 1 + 0 + 1 = 2. Were it 16 wide, the first row would run on and that entry
  // would be 9.
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = 1 + i % 8 + i % 128 / 8;
  EXPECT_EQ(encoding.raw_values, expected);
}

TEST(DequantTables, RefusesLfStepsThatAreNotPositive) {
  for (const float last_factor : {1.0f, 0.0f, -1.0f}) {
    SectionWriter out;
    out.Put(1, 0);
    // Only the last factor changes, so the first two being valid must not be enough for the whole
    // to pass.
    for (const float factor : {1.0f, 1.0f, last_factor}) out.PutF16(factor);
    BitReader reader(out.bits.Bytes());
    EXPECT_EQ(DequantTables().ReadLf(reader).ok(), last_factor > 0) << last_factor;
  }
}

// Three kinds are asked for in two calls, but just two allocations are expected: kAfv3 has to find
// the work for kAfv0 already done, so only kDct8x16 adds to the count.
TEST(DequantTables, ComputesEachTableOnceAndOnlyOnDemand) {
  TrackingMemory memory;
  DequantTables tables;
  ASSERT_OK(tables.ComputeOnce(memory.manager(), KindBit(TransformKind::kAfv0)));
  ASSERT_OK(tables.ComputeOnce(memory.manager(),
                               KindBit(TransformKind::kAfv3) | KindBit(TransformKind::kDct8x16)));
  EXPECT_EQ(memory.calls(), 2u);
}

TEST(DequantTables, RefusesUnusableEncodings) {
  struct Case {
    const char* name;
    size_t table;
    QuantEncodingMode mode;
    size_t num_bands;
    // For each channel.
    std::vector<float> values;
    bool ok;
  };
  // Several cases differ from an accepted one in a single respect. The same identity weights pass
  // for table 1 and fail for table 4, and a negative band is fine after the first but not as the
  // first.
  const Case kCases[] = {
      {"identity", 1, QuantEncodingMode::kIdentity, 0, {1, 2, 3}, true},
      {"identity on four blocks", 4, QuantEncodingMode::kIdentity, 0, {1, 2, 3}, false},
      {"zero weight", 1, QuantEncodingMode::kIdentity, 0, {1, 0, 3}, false},
      {"negative weight", 2, QuantEncodingMode::kDct2, 0, {1, 2, 3, 4, -5, 6}, false},
      {"bands", 5, QuantEncodingMode::kDct, 3, {1, 100, -100}, true},
      {"negative first band", 5, QuantEncodingMode::kDct, 1, {-1}, false},
      {"vanishing bands", 5, QuantEncodingMode::kDct, 4, {1, -6e4, -6e4, -6e4}, false},
      {"exploding bands", 5, QuantEncodingMode::kDct, 3, {1, 6e4, 6e4}, false},
      {"bands beyond float", 5, QuantEncodingMode::kDct, 16, std::vector<float>(16, 6e4), false},
  };
  for (const Case& test : kCases) {
    SectionWriter out;
    // One zero bit says that the tables are not all default, and a 3-bit mode of zero keeps each
    // table before the tested one as it is. For table 5 that makes 1 + 15 = 16 zero bits.
    out.Put(1 + 3 * test.table, 0);
    out.Put(3, static_cast<uint32_t>(test.mode));
    // The count is stored less one in 4 bits, so 16 bands are the most that can be coded. Zero
    // marks a mode without bands, for which no count is written.
    if (test.num_bands != 0) out.Put(4, test.num_bands - 1);
    for (size_t i = 0; i < 3 * test.values.size(); ++i)
      out.PutF16(test.values[i % test.values.size()]);
    BitReader reader(out.bits.Bytes());
    DequantTables tables;
    // A case may be refused while its bits are read or only when the weights are computed, and
    // either counts. ComputeOnce is not reached if Read fails.
    const bool ok =
        tables.Read(DefaultMemoryManager(), reader).ok() &&
        tables.ComputeOnce(DefaultMemoryManager(), KindBit(FirstKindOfQuantTable(test.table))).ok();
    EXPECT_EQ(ok, test.ok) << test.name;
  }
}

TEST(Quantizer, ChoosesItsScaleFromTheMedianButKeepsTheLfQuantFine) {
  const DequantTables tables;
  Quantizer quantizer(tables);
  quantizer.ChooseGlobalScale(/*lf_quant_wish=*/1, /*median=*/1, /*median_deviation=*/0);
  // The effective LF quantizer is scale * lf_quant / 65536, here 6553 * 10 / 65536, or just under
  // the wish of 1. The wish of 4 below gives 40 in the same way.
  EXPECT_EQ(quantizer.global_scale(), 6553);
  EXPECT_EQ(quantizer.lf_quant(), 10);

  // The median is 0.75 and the median deviation 0.25.
  constexpr float kField[] = {0.5f, 100, 0.75f, 0, 0.875f};
  FloatPlane field = Must(FloatPlane::Create(DefaultMemoryManager(), 5, 1));
  Int32Plane raw = Must(Int32Plane::Create(DefaultMemoryManager(), 5, 1));
  std::copy_n(kField, 5, field.Row(0));
  ASSERT_OK(quantizer.SetRawQuantField(/*lf_quant_wish=*/4, field, &raw));
  EXPECT_EQ(quantizer.global_scale(), 6553);
  EXPECT_EQ(quantizer.lf_quant(), 40);
  // Each field value is divided by 6553 / 65536, rounded and kept within 1 to 256. So 0.75 becomes
  // 7.5008 and then 8, while 100 would be 1000 and stops at 256, and 0 is raised to 1.
  EXPECT_THAT(std::vector(raw.Row(0), raw.Row(0) + 5), ElementsAre(5, 256, 8, 1, 9));
  // The tables are untouched, so the LF step of channel 1 enters as its default, 1/512.
  EXPECT_FLOAT_EQ(quantizer.lf_multipliers()[1], 65536.0f / 6553 / 40 / 512);
  EXPECT_FLOAT_EQ(quantizer.lf_inverse_multipliers()[1], 6553.0f * 40 * 512 / 65536);
}

TEST(QuantBias, PullsValuesTowardsZeroAlikeInBothForms) {
  // Zero stays zero and 1 and -1 become the first bias with their sign. Any other q becomes q -
  // 0.25 / q, so 2 gives 2 - 0.125 = 1.875. INT32_MIN has no positive counterpart in 32 bits, and
  // its correction is lost in float rounding.
  const std::pair<int32_t, float> kCases[] = {{0, 0},      {1, 0.875f},    {-1, -0.875f},
                                              {2, 1.875f}, {-4, -3.9375f}, {INT32_MIN, -0x1p31f}};
  for (const auto& [quantized, expected] : kCases) {
    EXPECT_EQ(AdjustQuantBias(quantized, 0.875f, 0.25f), expected);
    EXPECT_EQ(FirstLane(AdjustQuantBias(Int4(quantized), Float4(0.875f), Float4(0.25f))), expected);
  }
}

TEST(LfSmoothing, MatchesItsFormulaOnThreads) {
  const ThreadPool pool(3);
  // Images 2 wide or 2 high have no sample with neighbours on all sides, and 3x3 has exactly one.
  for (const auto& [xsize, ysize] : {std::pair(2, 9), {9, 2}, {3, 3}, {6, 4}, {7, 5}, {32, 11}}) {
    // These steps leave some values alone, smooth some partly, and some fully.
    const DoublePlanes lf = RandomPlanes(3, xsize, ysize);
    const std::array<float, 3> steps = {0.5f, 0.625f, 0.75f};
    FloatImage image = Must(FloatImage::Create(DefaultMemoryManager(), xsize, ysize));
    for (size_t c = 0; c < 3; ++c) {
      for (int y = 0; y < ysize; ++y)
        std::copy_n(&lf[c].samples[y * xsize], xsize, image.Row(c, y));
    }
    // Smoothing overwrites the image, so the reference below works from lf, which still holds the
    // original samples.
    ASSERT_OK(SmoothDcAdaptively(steps, pool.runner(), &image));
    DoublePlanes smoothed;
    for (const FloatPlane& plane : image) {
      smoothed.emplace_back(xsize, ysize, [&](int x, int y) { return plane.Row(y)[x]; });
    }
    EXPECT_TRUE(AreNear(smoothed, ReferenceLfSmoothing(lf, {steps[0], steps[1], steps[2]}), 2e-6))
        << xsize;
  }
}

}  // namespace
}  // namespace vorn::test
