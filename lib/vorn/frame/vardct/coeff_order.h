// The orders in which a varblock's coefficients are scanned. An order lists positions in the
// coefficient layout, the lowest frequencies first. Each pass has one per bucket and channel.

#pragma once

#include <vorn/memory_manager.h>

#include <cstddef>
#include <cstdint>

#include "vorn/base/bit_reader.h"
#include "vorn/base/status.h"
#include "vorn/frame/vardct/transform_kind.h"
#include "vorn/headers/field_coders.h"

namespace vorn {

// Where each bucket starts in the order storage of a pass, in units of kBlockSize entries.
inline constexpr uint16_t kBucketOrderOffsets[kNumOrderBuckets + 1] = {
    0, 3, 6, 18, 66, 72, 84, 108, 300, 396, 1164, 1548, 4620, 6156};

// The entries of one pass when every bucket is in use.
inline constexpr size_t kMaxCoeffOrderSize = kBucketOrderOffsets[kNumOrderBuckets] * kBlockSize;

// Where the order of a bucket and channel starts in the storage of a pass, in entries.
constexpr size_t CoeffOrderOffset(size_t bucket, size_t channel) {
  const size_t begin = kBucketOrderOffsets[bucket];
  const size_t per_channel = (kBucketOrderOffsets[bucket + 1] - begin) / 3;
  return (begin + channel * per_channel) * kBlockSize;
}

// The buckets of the kinds of the mask, as bits.
uint32_t CoeffOrderBuckets(uint32_t kinds_mask);

// The entries that one pass needs for the kinds of the mask, or for the buckets of the bits.
size_t CoeffOrderSize(uint32_t kinds_mask);
size_t CoeffOrderSizeOfBuckets(uint32_t buckets);

// The coding of the mask of buckets whose orders a pass sends.
inline constexpr U32Coding kCodedBucketsCoding{Val(0x5F), Val(0x13), Val(0),
                                               Bits(kNumOrderBuckets)};

// Fills CoefficientCount(kind) entries: the lowest frequencies row by row, then a zig-zag.
void ComputeNaturalCoeffOrder(TransformKind kind, uint32_t* order);

// The inverse: for each position, its index in the natural order.
void ComputeNaturalCoeffOrderLookup(TransformKind kind, uint32_t* lookup);

// Fills in the natural orders of a bucket's three channels in the storage of a pass.
void FillNaturalCoeffOrders(size_t bucket, uint32_t* orders);

// Reads the permutations of `coded_buckets`, and fills in the orders of `filled_buckets`; the
// buckets of both are bits. `orders` has CoeffOrderSizeOfBuckets(filled_buckets) entries.
Status ReadCoefficientOrders(const VornMemoryManager* memory, uint32_t coded_buckets,
                             uint32_t filled_buckets, uint32_t* orders, BitReader& reader);

}  // namespace vorn
