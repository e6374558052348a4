/*
 * Derives scan orders from how often each coefficient is zero, and writes those that differ from
 * the natural order. ComputeUsedOrderBuckets comes first and says which buckets occur and which
 * deserve statistics; BuildCoeffOrders then counts zeros, sorts, and records in a mask what has to
 * be sent; WriteCoeffOrders turns the orders in that mask into tokens. The counts and the orders
 * share one layout, by bucket and then channel, so the same offsets index both.
 */
#include "vorn/vardct_enc/coeff_order_search.h"

#include <algorithm>
#include <cmath>

#include "vorn/base/managed_array.h"
#include "vorn/base/simd.h"
#include "vorn/base/xorshift.h"
#include "vorn/entropy/encode/entropy_encoder.h"
#include "vorn/entropy/encode/permutation_writer.h"
#include "vorn/frame/vardct/coeff_order.h"

namespace vorn {
namespace {

constexpr uint32_t BucketBit(size_t bucket) { return 1u << bucket; }

// Larger varblocks are too rare, and their orders too long, for custom orders to pay.
constexpr size_t kNumComputableBuckets = 7;
// Likewise frames of at most this many blocks on a side.
constexpr size_t kMaxTinyFrameBlocks = 4;

// From this tier on there are only 8x8 DCTs.
constexpr SpeedTier kSlowestUnreadKindsTier = 7;
constexpr SpeedTier kFastestUnsampledTier = 2;

// How often each coefficient is zero, laid out like the orders.
using ZeroCounts = ManagedArray<int32_t>;

// A true comparison gives a lane of -1, so subtracting the mask adds 1 to the count of each zero.
void AddZeros(const int32_t* block, size_t size, int32_t* counts) {
  for (size_t i = 0; i < size; i += kLanes) {
    Store(Load(counts + i) - FromMask(Load(block + i) == 0), counts + i);
  }
}

// When `samples` is set, looks at a random half of the varblocks only.
ValueOrStatus<ZeroCounts> CountZeros(const CoefficientImage32& coefficients,
                                     const TransformKindMap& kinds, const FrameSizes& sizes,
                                     uint32_t buckets, bool samples) {
  // There is room for the computable buckets only, so `buckets` must not name one beyond them.
  VORN_TRY_ASSIGN(
      ZeroCounts counts,
      ZeroCounts::CreateFilled(coefficients.memory(), CoeffOrderOffset(kNumComputableBuckets, 0)));
  // The fixed seed makes the sample, and with it the orders, the same on each run.
  FixedSeedRandom random;
  for (size_t group = 0; group < sizes.num_groups; ++group) {
    size_t offset = 0;
    kinds.ForEachVarblock(sizes.GroupBlockRect(group), [&](size_t, size_t, TransformKind kind) {
      const size_t bucket = CoeffOrderBucket(kind);
      const bool is_skipped = samples && random.Next() >> 63 != 0;
      for (size_t c = 0; c < 3 && !is_skipped && (buckets & BucketBit(bucket)); ++c) {
        AddZeros(coefficients.Row(c, group) + offset, CoefficientCount(kind),
                 &counts[CoeffOrderOffset(bucket, c)]);
      }
      // Skipped varblocks must advance the offset too, because a group's coefficients lie one
      // after another in the order of this walk.
      offset += CoefficientCount(kind);
    });
  }
  return counts;
}

// Reorders the natural order, behind its lowest frequencies, and says whether anything moved. The
// counts are coarsened, because each departure from the natural order costs bits.
bool SortByZeroCounts(TransformKind kind, const int32_t* counts, uint32_t* order) {
  const size_t size = CoefficientCount(kind);
  const auto scale = static_cast<float>(1.0 / std::sqrt(static_cast<double>(size)));
  const auto key = [&](uint32_t position) {
    // Counts that share a key keep their natural order. With 64 coefficients the scale is 1/8, so
    // counts 0 to 7 give 0, 8 to 15 give 1, and 100 gives 12. The 0.1 keeps whole multiples from
    // slipping into the key below through rounding.
    return static_cast<uint32_t>(0.1f + static_cast<float>(counts[position]) * scale);
  };
  const auto by_key = [&](uint32_t a, uint32_t b) { return key(a) < key(b); };
  uint32_t* const first = order + CoveredBlocks(kind);
  if (std::is_sorted(first, order + size, by_key)) return false;
  // Has to be stable, or equal keys would lose their natural order and cost bits for nothing.
  std::stable_sort(first, order + size, by_key);
  return true;
}

}  // namespace

OrderBuckets ComputeUsedOrderBuckets(SpeedTier speed_tier, const TransformKindMap& kinds) {
  // Answers without reading the kinds, so bucket 0 counts as computed here even in a tiny frame.
  if (speed_tier >= kSlowestUnreadKindsTier) return {BucketBit(0), BucketBit(0)};
  OrderBuckets buckets;
  kinds.ForEachVarblock(Rect::Of(kinds), [&](size_t, size_t, TransformKind kind) {
    buckets.used |= BucketBit(CoeffOrderBucket(kind));
  });
  if (std::max(kinds.xsize(), kinds.ysize()) > kMaxTinyFrameBlocks) {
    buckets.computed = buckets.used & (BucketBit(kNumComputableBuckets) - 1);
  }
  return buckets;
}

Status BuildCoeffOrders(SpeedTier speed_tier, const CoefficientImage32& coefficients,
                        const TransformKindMap& kinds, const FrameSizes& sizes,
                        OrderBuckets buckets, uint32_t fixed, uint32_t* written, uint32_t* orders) {
  // Buckets that are not open keep the orders already in storage. Computed ones among them are
  // still added to `written` below.
  const uint32_t open = buckets.used & ~fixed & ~*written;
  // Stays empty when no open bucket is computed; the loop below reads it for computed buckets
  // only.
  ZeroCounts counts;
  if (open & buckets.computed) {
    const bool samples = speed_tier > kFastestUnsampledTier && buckets.computed == BucketBit(0);
    VORN_TRY_ASSIGN(counts,
                    CountZeros(coefficients, kinds, sizes, open & buckets.computed, samples));
  }

  *written |= buckets.computed & ~open;
  for (size_t bucket = 0; bucket < kNumOrderBuckets; ++bucket) {
    if ((open & BucketBit(bucket)) == 0) continue;
    const TransformKind kind = FirstKindOfBucket(bucket);
    // One channel that departs from the natural order is enough to mark the bucket, and then all
    // three are sent.
    for (size_t c = 0; c < 3; ++c) {
      const size_t offset = CoeffOrderOffset(bucket, c);
      ComputeNaturalCoeffOrder(kind, orders + offset);
      if ((buckets.computed & BucketBit(bucket)) &&
          SortByZeroCounts(kind, &counts[offset], orders + offset)) {
        *written |= BucketBit(bucket);
      }
    }
  }
  return Status::Ok();
}

Status WriteCoeffOrders(uint32_t written, const uint32_t* orders, BitWriter& writer,
                        StatsLayer layer, EncoderStatsRecord* stats) {
  if (written == 0) return Status::Ok();
  TokenStream tokens(writer.memory());
  ManagedVector<uint32_t> natural_index(writer.memory());
  ManagedVector<uint32_t> permutation(writer.memory());
  for (size_t bucket = 0; bucket < kNumOrderBuckets; ++bucket) {
    if ((written & BucketBit(bucket)) == 0) continue;
    const TransformKind kind = FirstKindOfBucket(bucket);
    VORN_TRY(natural_index.ResizeUninitialized(CoefficientCount(kind)));
    VORN_TRY(permutation.ResizeUninitialized(CoefficientCount(kind)));
    ComputeNaturalCoeffOrderLookup(kind, natural_index.data());
    for (size_t c = 0; c < 3; ++c) {
      const uint32_t* order = orders + CoeffOrderOffset(bucket, c);
      // Expresses the order as places in the natural order, so an unchanged channel gives the
      // identity. If the coefficient with natural index 12 is visited at place 10, permutation[10]
      // is 12.
      for (size_t i = 0; i < permutation.size(); ++i) permutation[i] = natural_index[order[i]];
      VORN_TRY(MakePermutationTokens(permutation, CoveredBlocks(kind), &tokens));
    }
  }
  // The tokens of all buckets and channels are gathered first so that they share one entropy code.
  return WriteCodeAndTokens(NoLz77EntropyOptions(), kNumPermutationContexts, std::move(tokens),
                            writer, layer, stats);
}

}  // namespace vorn
