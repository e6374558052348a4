#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/expect_status.h"
#include "support/written_codes.h"
#include "vorn/base/plane_ops.h"
#include "vorn/entropy/permutation_contexts.h"
#include "vorn/vardct_enc/ac_tokens.h"
#include "vorn/vardct_enc/coeff_order_search.h"
#include "vorn/vardct_enc/quant_matrices.h"

namespace vorn::test {
namespace {

using Kind = TransformKind;
using testing::ElementsAreArray;

// 8x8 DCTs with zero coefficients.
struct Frame : SharedFrameState {
  Frame(size_t xsize_blocks, size_t ysize_blocks) : SharedFrameState(DefaultMemoryManager()) {
    sizes = FillFrameSizes(8 * xsize_blocks, 8 * ysize_blocks, 1, 0, 0, false, 1);
    transform_kinds = Must(TransformKindMap::Create(memory, xsize_blocks, ysize_blocks));
    transform_kinds.FillWithDct8x8();
    raw_quant_field = Must(Int32Plane::Create(memory, xsize_blocks, ysize_blocks));
    FillPlane(1, &raw_quant_field);
    lf_contexts = Must(BytePlane::Create(memory, xsize_blocks, ysize_blocks));
    ZeroFillPlane(&lf_contexts);
    coefficients = Must(CreateCoefficientImage<int32_t>(memory, sizes));
    ZeroFillThreePlaneImage(&coefficients);
    EXPECT_OK(coeff_orders.Resize(kMaxCoeffOrderSize));
  }

  // Returns the buckets that are to be written.
  uint32_t BuildOrders(uint32_t fixed = 0) {
    uint32_t written = 0;
    EXPECT_OK(BuildCoeffOrders(2, coefficients, transform_kinds, sizes,
                               ComputeUsedOrderBuckets(2, transform_kinds), fixed, &written,
                               CoeffOrders(0)));
    return written;
  }

  CoefficientImage32 coefficients;
};

TEST(AcTokens, MatchAListWorkedByHand) {
  Frame frame(3, 1);
  frame.transform_kinds.SetKind(1, 0, Kind::kDct8x16);
  ASSERT_EQ(frame.BuildOrders(), 0u);
  int32_t* luma = frame.coefficients.Row(1, 0);
  luma[0] = 99;  // The DC of a recompressed JPEG file.
  const uint32_t* order = frame.CoeffOrders(0) + CoeffOrderOffset(0, 1);
  luma[order[1]] = 3;
  luma[order[3]] = -1;
  frame.coefficients.Row(2, 0)[64 + frame.CoeffOrders(0)[CoeffOrderOffset(4, 2) + 4]] = -2;

  // The default map has 15 block contexts: here 0, 7, 7 and then 3, 10, 10. The contexts of the
  // coefficients start at 37 x 15 + 458 x block context.
  const EntropyToken expected[] = {
      {0 + 15 * 20, 2},  // Y: 32 are predicted.
      {555 + 2 * (31 + 0) + 1, 6},
      {555 + 2 * (0 + 1) + 1, 0},
      {555 + 2 * (0 + 2) + 0, 1},
      {7 + 15 * 20, 0},  // X
      {7 + 15 * 20, 0},  // B
      {3 + 15 * 2, 0},   // Y: the 2 on the left are predicted.
      {10, 0},           // X
      {10, 1},           // B: the scan advances by halves of a frequency.
      {5135 + 2 * 0 + 1, 0},
      {5135 + 2 * 0 + 0, 0},
      {5135 + 2 * 1 + 0, 3},
  };
  TokenStream scratch;
  const TokenStream tokens = Must(MakeAcTokens(frame, {}, frame.coefficients, 0, 0, &scratch));
  EXPECT_THAT(tokens, ElementsAreArray(expected));
  EXPECT_EQ(tokens.capacity(), tokens.size());
}

TEST(CoeffOrders, PutBusyPositionsFirstAndAreReadBack) {
  Frame frame(16, 16);
  frame.transform_kinds.SetKind(0, 8, Kind::kDct64x64);
  for (size_t bx = 0; bx < 16; bx += 2) frame.transform_kinds.SetKind(bx, 6, Kind::kDct16x16);
  for (size_t block = 0; block < 6 * 16; ++block) {
    frame.coefficients.Row(1, 0)[64 * block + 63] = 1;
    frame.coefficients.Row(1, 0)[64 * block + 40] = block % 2;
  }
  // The 16x16 varblocks are all zeros, and those of 64x64 always keep the natural order.
  ASSERT_EQ(frame.BuildOrders(), 1u);
  const uint32_t* orders = frame.CoeffOrders(0);
  EXPECT_THAT(Span<const uint32_t>(orders + CoeffOrderOffset(0, 1), 4),
              ElementsAreArray({0, 63, 40, 1}));

  BitWriter writer(frame.memory);
  ASSERT_OK(WriteCoeffOrders(1, orders, writer, StatsLayer::kCoeffOrders, nullptr));
  BitReader reader(writer.Bytes());
  std::vector<uint32_t> read(kMaxCoeffOrderSize);
  const uint32_t kinds =
      KindBit(Kind::kDct8x8) | KindBit(Kind::kDct16x16) | KindBit(Kind::kDct64x64);
  ASSERT_OK(ReadCoefficientOrders(frame.memory, 1, CoeffOrderBuckets(kinds), read.data(), reader));
  EXPECT_EQ(reader.BitsConsumed(), writer.BitsWritten());
  EXPECT_TRUE(std::equal(read.begin(), read.end(), orders));

  // A later region of a chunked frame must leave them alone.
  ZeroFillThreePlaneImage(&frame.coefficients);
  frame.BuildOrders(/*fixed=*/1);
  EXPECT_TRUE(std::equal(read.begin(), read.end(), orders));
}

// After the fixed first position, 23 positions of each order skip 40 positions of the natural
// order: a run of equal Lehmer values, which copies would code in a few bits. Orders are coded
// without LZ77 all the same.
TEST(CoeffOrders, AreWrittenWithoutLz77) {
  std::vector<uint32_t> orders(kMaxCoeffOrderSize);
  uint32_t natural[64];
  ComputeNaturalCoeffOrder(Kind::kDct8x8, natural);
  for (size_t c = 0; c < 3; ++c) {
    uint32_t* order = &orders[CoeffOrderOffset(0, c)];
    order[0] = natural[0];
    for (size_t i = 1; i < 64; ++i) order[i] = natural[i < 24 ? i + 40 : i - 23];
  }
  BitWriter writer(DefaultMemoryManager());
  ASSERT_OK(WriteCoeffOrders(1, orders.data(), writer, StatsLayer::kCoeffOrders, nullptr));
  EXPECT_FALSE(CodeEnablesLz77(writer.Bytes(), kNumPermutationContexts));

  BitReader reader(writer.Bytes());
  std::vector<uint32_t> read(kMaxCoeffOrderSize);
  ASSERT_OK(ReadCoefficientOrders(DefaultMemoryManager(), 1, KindBit(Kind::kDct8x8), read.data(),
                                  reader));
  EXPECT_TRUE(std::equal(read.begin(), read.begin() + 3 * 64, orders.begin()));
}

TEST(QuantMatrices, EveryModeSurvivesTheStream) {
  const VornMemoryManager* memory = DefaultMemoryManager();
  QuantTableEncodings encodings;
  for (size_t table = 0; table <= QuantTableIndex(Kind::kDct64x32); ++table) {
    encodings[table] = LibraryQuantEncoding(table);
  }
  DequantTables defaults, spelled_out, read;
  spelled_out.SetEncodings(encodings);
  BitWriter writer(memory);
  ASSERT_OK(WriteQuantMatrices(defaults, writer, StatsLayer::kQuantization, nullptr, nullptr));
  EXPECT_EQ(writer.BitsWritten(), 1u);
  ASSERT_OK(WriteQuantMatrices(spelled_out, writer, StatsLayer::kQuantization, nullptr, nullptr));
  BitReader reader(writer.Bytes());
  EXPECT_TRUE(reader.ReadBool());
  ASSERT_OK(read.Read(memory, reader));
  EXPECT_EQ(reader.BitsConsumed(), writer.BitsWritten());

  const uint32_t kinds = KindBit(Kind::kDct128x128) - 1;
  ASSERT_OK(defaults.ComputeOnce(memory, kinds));
  ASSERT_OK(read.ComputeOnce(memory, kinds));
  ForEachKind(kinds, [&](Kind kind) {
    for (size_t i = 0; i < 3 * CoefficientCount(kind); ++i) {
      ASSERT_NEAR(read.Matrix(kind, 0)[i] / defaults.Matrix(kind, 0)[i], 1, 0.005);
    }
  });
}

TEST(QuantMatrices, LfStepsAreWhatADecoderReads) {
  DequantTables tables;
  ASSERT_OK(SetDcQuant(DefaultMemoryManager(), {1000, 512, 256}, &tables));
  // 0.128, truncated to the 11 bits of a half float, is 1048 / 8192.
  EXPECT_THAT(tables.lf_factors(),
              ElementsAreArray({1048.0f / 8192 / 128, 1.0f / 512, 1.0f / 256}));
  EXPECT_ERROR(SetDcQuant(DefaultMemoryManager(), {1e-3f, 1, 1}, &tables));
}

}  // namespace
}  // namespace vorn::test
