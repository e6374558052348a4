/*
 * Checks the tables and small decoders that choose contexts and coefficient orders for VarDCT
 * blocks. Expected values are written out by hand, and headers are built bit by bit and then read
 * back, with cases on both sides of each limit.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "support/expect_status.h"
#include "support/stream_sections.h"
#include "support/vardct_formulas.h"
#include "vorn/entropy/encode/context_map_writer.h"
#include "vorn/frame/vardct/block_context_map.h"
#include "vorn/frame/vardct/chroma_from_luma_map.h"
#include "vorn/frame/vardct/coeff_contexts.h"
#include "vorn/frame/vardct/coeff_order.h"
#include "vorn/frame/vardct/transform_kind_map.h"

namespace vorn::test {
namespace {

using testing::ElementsAre;

std::vector<uint32_t> NaturalOrder(TransformKind kind) {
  std::vector<uint32_t> order(CoefficientCount(kind));
  ComputeNaturalCoeffOrder(kind, order.data());
  return order;
}

// Reader, writer and the stream builder all take these from one table.
TEST(TransformKind, SharesTablesAndOrdersWithTheKindsOfItsShape) {
  std::vector<size_t> tables;
  std::vector<size_t> buckets;
  for (const TransformKind kind : AllTransformKinds()) {
    tables.push_back(QuantTableIndex(kind));
    buckets.push_back(CoeffOrderBucket(kind));
  }
  // The 27 kinds share 17 tables, and the 13 order buckets below. A shape and its transpose go
  // together, as with the two entries of 6 in both lists.
  EXPECT_THAT(tables, ElementsAre(0, 1, 2, 3, 4, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 10, 10, 11, 12,
                                  12, 13, 14, 14, 15, 16, 16));
  EXPECT_THAT(buckets, ElementsAre(0, 1, 1, 1, 2, 3, 4, 4, 5, 5, 6, 6, 1, 1, 1, 1, 1, 1, 7, 8, 8, 9,
                                   10, 10, 11, 12, 12));
}

TEST(CoeffOrder, StartsWithTheLowestFrequenciesAndThenZigZags) {
  const auto start = [](TransformKind kind) {
    std::vector<uint32_t> order = NaturalOrder(kind);
    order.resize(8);
    return order;
  };
  // Indices count along rows of the longer side, 8 here and 16 in the next two. The lowest
  // frequencies come first: one for 8x8, 0 and 1 for 16x8, and the 2x2 corner 0, 1, 16, 17 for
  // 16x16.
  EXPECT_THAT(start(TransformKind::kDct8x8), ElementsAre(0, 1, 8, 16, 9, 2, 3, 10));
  EXPECT_THAT(start(TransformKind::kDct16x8), ElementsAre(0, 1, 16, 2, 3, 17, 32, 18));
  EXPECT_THAT(start(TransformKind::kDct16x16), ElementsAre(0, 1, 16, 17, 32, 2, 3, 18));
}

TEST(CoeffOrder, LookupIsTheInverseOfTheOrder) {
  for (const TransformKind kind : AllTransformKinds()) {
    const std::vector<uint32_t> order = NaturalOrder(kind);
    std::vector<uint32_t> lookup(order.size());
    ComputeNaturalCoeffOrderLookup(kind, lookup.data());
    // This also shows that the order has no duplicates, since one lookup entry cannot equal two
    // positions; at() catches an index out of range.
    for (size_t i = 0; i < order.size(); ++i) ASSERT_EQ(lookup.at(order[i]), i);
  }
}

TEST(CoeffOrder, StorageHoldsEachBucketAndChannelWithoutGaps) {
  size_t end = 0;
  for (size_t bucket = 0; bucket < kNumOrderBuckets; ++bucket) {
    for (size_t c = 0; c < 3; ++c) {
      EXPECT_EQ(CoeffOrderOffset(bucket, c), end);
      end += CoefficientCount(FirstKindOfBucket(bucket));
    }
    // Naming just this kind must still give room for all the buckets before it, as offsets do not
    // depend on which kinds are used.
    EXPECT_EQ(CoeffOrderSize(KindBit(FirstKindOfBucket(bucket))), end);
  }
  // That is 131328 coefficients over the 13 buckets, times three channels.
  EXPECT_EQ(end, 393984u);
}

TEST(CoeffContexts, MatchValuesWorkedByHand) {
  // 307 is 20 * 15 + 7, where 20 is 4 + 32 / 2. Large counts stop at 64, which gives the 36 below.
  EXPECT_EQ(
      NonZeroCountContext(/*predicted_count=*/32, /*block_context=*/7, /*num_block_contexts=*/15),
      307u);
  EXPECT_EQ(NonZeroCountContext(7, 0, 1), 7u);
  EXPECT_EQ(NonZeroCountContext(1000, 0, 1), 36u);
  // The first of three coefficients of an 8x8 block.
  EXPECT_EQ(CoefficientContextBase(0, 1) + CoefficientTokenContext(3, 1, 0, true), 162u);
  // In a 16x16 block: 17 to come are 5 per block, and index 75 is 18 per block.
  EXPECT_EQ(CoefficientTokenContext(17, 75, 2, false), 2u * (93 + 16));
  // No 8x8 block has 63 values to come at index 63, but the context must still be the last one in
  // range.
  EXPECT_EQ(CoefficientTokenContext(63, 63, 0, true),
            kZeroDensityContexts + kZeroDensityOverrun - 1);
}

Status DecodeBlockContexts(size_t num_quant_thresholds, size_t num_contexts, BlockContextMap* map) {
  SectionWriter out;
  out.Put(1, 0);
  for (size_t c = 0; c < 3; ++c) {
    // Three thresholds split each channel into four ranges, so there are 4 * 4 * 4 = 64 LF
    // classes. Each threshold takes six bits: a selector of 0 in the lowest two, then the zig-zag
    // value.
    out.Put(4, 3);
    // -1, 0 and 1.
    for (const uint32_t zig_zag : {1, 0, 2}) out.Put(6, zig_zag << 2);
  }
  out.Put(4, num_quant_thresholds);
  out.Put(4 * num_quant_thresholds, 0);
  // 39 is three channels times 13 order buckets; a quantisation threshold doubles the number of
  // classes.
  std::vector<uint8_t> entries(39 * 64 * (num_quant_thresholds + 1));
  for (size_t i = 0; i < entries.size(); ++i) entries[i] = i % num_contexts;
  Check(WriteContextMapSection(entries, num_contexts, out.bits, StatsLayer::kHeaders, nullptr));
  BitReader reader(out.bits.Bytes());
  return map->Decode(DefaultMemoryManager(), reader);
}

TEST(BlockContextMap, AllowsSixtyFourClassesAndSixteenContexts) {
  BlockContextMap map;
  // With thresholds -1, 0 and 1, a value's range is the number of thresholds strictly below it: 5
  // gives 3, 0 gives 1 and 1 gives 2.
  ASSERT_OK(DecodeBlockContexts(0, 16, &map));
  // X counts most, then B, then Y.
  EXPECT_EQ(map.LfContext(/*x=*/5, /*y=*/0, /*b=*/1), 3 * 16 + 2 * 4 + 1);
  // One threshold makes 128 classes, over the limit of 64; the next line has one context too many.
  EXPECT_ERROR(DecodeBlockContexts(1, 16, &map));
  EXPECT_ERROR(DecodeBlockContexts(0, 17, &map));
}

TEST(ChromaFromLumaMap, RefusesBaseCorrelationsBeyondFour) {
  // Half floats near 4 are 1/256 apart, so 4.01 still lies beyond the limit after conversion.
  for (const float base : {-4.0f, 4.0f, -4.01f, 4.01f}) {
    SectionWriter out;
    out.Put(3, 0);
    out.PutF16(0);
    out.PutF16(base);
    BitReader reader(out.bits.Bytes());
    EXPECT_EQ(ChromaFromLumaMap().DecodeHeader(reader).ok(), std::abs(base) == 4) << base;
  }
}

TEST(TransformKindMap, CountsVarblocksAndRefusesOverlaps) {
  TransformKindMap map = Must(TransformKindMap::Create(DefaultMemoryManager(), 4, 3));
  ASSERT_OK(map.SetKindWithoutOverlap(1, 1, TransformKind::kDct16x16));
  ASSERT_OK(map.SetKindWithoutOverlap(0, 0, TransformKind::kDct8x32));
  // Names give the height first: 8x16 here would cover (0, 2) and (1, 2), and the 16x16 at (1, 1)
  // already holds the second.
  EXPECT_ERROR(map.SetKindWithoutOverlap(0, 2, TransformKind::kDct8x16));
  EXPECT_EQ(map.CountKind(TransformKind::kDct16x16), 1u);
  EXPECT_FALSE(map.At(3, 2).IsSet());
}

}  // namespace
}  // namespace vorn::test
