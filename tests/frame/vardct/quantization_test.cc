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
    out.Put(1 + 3 * test.table, 0);
    out.Put(3, static_cast<uint32_t>(test.mode));
    if (test.num_bands != 0) out.Put(4, test.num_bands - 1);
    for (size_t i = 0; i < 3 * test.values.size(); ++i)
      out.PutF16(test.values[i % test.values.size()]);
    BitReader reader(out.bits.Bytes());
    DequantTables tables;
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
  EXPECT_THAT(std::vector(raw.Row(0), raw.Row(0) + 5), ElementsAre(5, 256, 8, 1, 9));
  EXPECT_FLOAT_EQ(quantizer.lf_multipliers()[1], 65536.0f / 6553 / 40 / 512);
  EXPECT_FLOAT_EQ(quantizer.lf_inverse_multipliers()[1], 6553.0f * 40 * 512 / 65536);
}

TEST(QuantBias, PullsValuesTowardsZeroAlikeInBothForms) {
  const std::pair<int32_t, float> kCases[] = {{0, 0},      {1, 0.875f},    {-1, -0.875f},
                                              {2, 1.875f}, {-4, -3.9375f}, {INT32_MIN, -0x1p31f}};
  for (const auto& [quantized, expected] : kCases) {
    EXPECT_EQ(AdjustQuantBias(quantized, 0.875f, 0.25f), expected);
    EXPECT_EQ(FirstLane(AdjustQuantBias(Int4(quantized), Float4(0.875f), Float4(0.25f))), expected);
  }
}

TEST(LfSmoothing, MatchesItsFormulaOnThreads) {
  const ThreadPool pool(3);
  for (const auto& [xsize, ysize] : {std::pair(2, 9), {9, 2}, {3, 3}, {6, 4}, {7, 5}, {32, 11}}) {
    // These steps leave some values alone, smooth some partly, and some fully.
    const DoublePlanes lf = RandomPlanes(3, xsize, ysize);
    const std::array<float, 3> steps = {0.5f, 0.625f, 0.75f};
    FloatImage image = Must(FloatImage::Create(DefaultMemoryManager(), xsize, ysize));
    for (size_t c = 0; c < 3; ++c) {
      for (int y = 0; y < ysize; ++y)
        std::copy_n(&lf[c].samples[y * xsize], xsize, image.Row(c, y));
    }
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
