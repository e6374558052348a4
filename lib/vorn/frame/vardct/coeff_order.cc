/*
 * Builds the scan orders of coefficients, one per order bucket and channel, and applies the
 * permutations that a stream sends for them. One walk over the positions yields both the natural
 * order and its inverse. ReadCoefficientOrders goes through the buckets in ascending order, laying
 * down natural orders first and permuting them in place where the stream asks for it.
 */
#include "vorn/frame/vardct/coeff_order.h"

#include <algorithm>

#include "vorn/base/integer_math.h"
#include "vorn/base/managed_array.h"
#include "vorn/entropy/decode/context_reader.h"
#include "vorn/entropy/decode/permutation.h"

namespace vorn {
namespace {

// Calls visit(position) for every position of the kind, in natural order.
template <typename Visitor>
void WalkNaturalOrder(TransformKind kind, Visitor visit) {
  const size_t lowest_rows = ShortSideBlocks(kind);
  const size_t lowest_columns = LongSideBlocks(kind);
  // The long side in coefficients, which is also the row stride of the layout.
  const size_t side = kBlockDim * lowest_columns;
  for (size_t y = 0; y < lowest_rows; ++y) {
    for (size_t x = 0; x < lowest_columns; ++x) visit(y * side + x);
  }

  // The zig-zag runs over a square, into which the rows of an oblong block are spread evenly.
  const size_t log2_spacing = FloorLog2(lowest_columns / lowest_rows);
  for (size_t diagonal = 0; diagonal < 2 * side - 1; ++diagonal) {
    const size_t last = std::min(diagonal, side - 1);
    // Starting at diagonal - last keeps both coordinates inside the square once the diagonals pass
    // its corner.
    for (size_t i = diagonal - last; i <= last; ++i) {
      // Alternate diagonals run in opposite directions: a block of 8x8 starts 0, 1, 8, 16, 9, 2.
      const size_t x = diagonal % 2 == 0 ? i : diagonal - i;
      const size_t square_y = diagonal - x;
      const size_t y = square_y >> log2_spacing;
      const bool is_lowest = x < lowest_columns && y < lowest_rows;
      // The shift back rejects square rows that no real row maps to: with a spacing of 2, only
      // even ones pass. The lowest frequencies were already visited above.
      if (y << log2_spacing == square_y && !is_lowest) visit(y * side + x);
    }
  }
}

// Permutes the bucket's three natural orders; without `orders`, only passes over the permutations.
Status ReadPermutedOrders(const VornMemoryManager* memory, ContextReader& stream, size_t bucket,
                          uint32_t* orders) {
  const TransformKind kind = FirstKindOfBucket(bucket);
  const size_t size = CoefficientCount(kind);
  ManagedArray<uint32_t> permuted;
  if (orders != nullptr) {
    VORN_TRY_ASSIGN(permuted, ManagedArray<uint32_t>::Create(memory, size));
  }
  for (size_t c = 0; c < 3; ++c) {
    // Read even when the result is dropped, since the next permutation follows in the same stream.
    VORN_TRY(ReadLehmerSequence(memory, stream, CoveredBlocks(kind), size, permuted.data()));
    if (orders == nullptr) continue;
    uint32_t* order = orders + CoeffOrderOffset(bucket, c);
    // Entries index the natural order: 0, 2, 1, 3 over positions 0, 1, 8, 16 gives 0, 8, 1, 16.
    // The separate array keeps the old order intact until all are looked up.
    for (uint32_t& entry : permuted) entry = order[entry];
    std::copy(permuted.begin(), permuted.end(), order);
  }
  return Status::Ok();
}

}  // namespace

uint32_t CoeffOrderBuckets(uint32_t kinds_mask) {
  uint32_t buckets = 0;
  ForEachKind(kinds_mask, [&](TransformKind kind) { buckets |= 1u << CoeffOrderBucket(kind); });
  return buckets;
}

size_t CoeffOrderSize(uint32_t kinds_mask) {
  return CoeffOrderSizeOfBuckets(CoeffOrderBuckets(kinds_mask));
}

size_t CoeffOrderSizeOfBuckets(uint32_t buckets) {
  // Storage reaches up to the highest bucket used, including unused ones below it: bits 0 and 2
  // give 18 * 64 = 1152 entries.
  return kBucketOrderOffsets[BitWidth(buckets)] * kBlockSize;
}

void FillNaturalCoeffOrders(size_t bucket, uint32_t* orders) {
  // The kinds of a bucket share one order, so the first stands for them all.
  const TransformKind kind = FirstKindOfBucket(bucket);
  uint32_t* first = orders + CoeffOrderOffset(bucket, 0);
  ComputeNaturalCoeffOrder(kind, first);
  for (size_t c = 1; c < 3; ++c) {
    std::copy_n(first, CoefficientCount(kind), orders + CoeffOrderOffset(bucket, c));
  }
}

void ComputeNaturalCoeffOrder(TransformKind kind, uint32_t* order) {
  WalkNaturalOrder(kind, [&](size_t position) { *order++ = static_cast<uint32_t>(position); });
}

void ComputeNaturalCoeffOrderLookup(TransformKind kind, uint32_t* lookup) {
  uint32_t index = 0;
  WalkNaturalOrder(kind, [&](size_t position) { lookup[position] = index++; });
}

Status ReadCoefficientOrders(const VornMemoryManager* memory, uint32_t coded_buckets,
                             uint32_t filled_buckets, uint32_t* orders, BitReader& reader) {
  ContextReader stream(reader);
  if (coded_buckets != 0) VORN_TRY(stream.Begin(memory, kNumPermutationContexts));
  for (size_t bucket = 0; bucket < kNumOrderBuckets; ++bucket) {
    const bool is_filled = filled_buckets >> bucket & 1;
    // Must come before the permutations, which are applied to these entries.
    if (is_filled) FillNaturalCoeffOrders(bucket, orders);
    if (coded_buckets >> bucket & 1) {
      VORN_TRY(ReadPermutedOrders(memory, stream, bucket, is_filled ? orders : nullptr));
    }
  }
  return stream.CheckFinalState();
}

}  // namespace vorn
