// The 27 transforms that VarDCT can apply to a varblock (a rectangle of whole 8x8 blocks), and
// their fixed properties.
//
// Coefficient layout, shared by transforms, quantisation tables and scan orders: a varblock of
// W x H pixels keeps min(W, H) rows of max(W, H) coefficients. A row holds one horizontal frequency
// when H >= W (so square blocks are stored transposed), and one vertical frequency when W > H.
// The lowest frequencies, one per covered block, are the top-left corner; they travel in the LF
// image and are never coded with the others.

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "vorn/headers/frame_sizes.h"

namespace vorn {

// Names give rows first: DCT16X8 is 8 pixels wide and 16 high.
enum class TransformKind : uint8_t {
  kDct8x8,
  kIdentity,
  kDct2x2,
  kDct4x4,
  kDct16x16,
  kDct32x32,
  kDct16x8,
  kDct8x16,
  kDct32x8,
  kDct8x32,
  kDct32x16,
  kDct16x32,
  kDct4x8,
  kDct8x4,
  kAfv0,
  kAfv1,
  kAfv2,
  kAfv3,
  kDct64x64,
  kDct64x32,
  kDct32x64,
  kDct128x128,
  kDct128x64,
  kDct64x128,
  kDct256x256,
  kDct256x128,
  kDct128x256,
};

inline constexpr size_t kNumTransformKinds = 27;
inline constexpr size_t kNumQuantTables = 17;
inline constexpr size_t kNumOrderBuckets = 13;

// Sets of kinds are masks of these bits.
constexpr uint32_t KindBit(TransformKind kind) { return 1u << static_cast<uint32_t>(kind); }
inline constexpr uint32_t kAllKindsMask = (1u << kNumTransformKinds) - 1;

struct TransformKindTraits {
  uint8_t log2_blocks_x;
  uint8_t log2_blocks_y;
  uint8_t quant_table;
  uint8_t order_bucket;
};

inline constexpr TransformKindTraits kTransformKindTraits[kNumTransformKinds] = {
    {0, 0, 0, 0},    // DCT8X8
    {0, 0, 1, 1},    // IDENTITY
    {0, 0, 2, 1},    // DCT2X2
    {0, 0, 3, 1},    // DCT4X4
    {1, 1, 4, 2},    // DCT16X16
    {2, 2, 5, 3},    // DCT32X32
    {0, 1, 6, 4},    // DCT16X8
    {1, 0, 6, 4},    // DCT8X16
    {0, 2, 7, 5},    // DCT32X8
    {2, 0, 7, 5},    // DCT8X32
    {1, 2, 8, 6},    // DCT32X16
    {2, 1, 8, 6},    // DCT16X32
    {0, 0, 9, 1},    // DCT4X8
    {0, 0, 9, 1},    // DCT8X4
    {0, 0, 10, 1},   // AFV0
    {0, 0, 10, 1},   // AFV1
    {0, 0, 10, 1},   // AFV2
    {0, 0, 10, 1},   // AFV3
    {3, 3, 11, 7},   // DCT64X64
    {2, 3, 12, 8},   // DCT64X32
    {3, 2, 12, 8},   // DCT32X64
    {4, 4, 13, 9},   // DCT128X128
    {3, 4, 14, 10},  // DCT128X64
    {4, 3, 14, 10},  // DCT64X128
    {5, 5, 15, 11},  // DCT256X256
    {4, 5, 16, 12},  // DCT256X128
    {5, 4, 16, 12},  // DCT128X256
};

constexpr const TransformKindTraits& TraitsOf(TransformKind kind) {
  return kTransformKindTraits[static_cast<size_t>(kind)];
}

constexpr size_t CoveredBlocksX(TransformKind kind) {
  return size_t{1} << TraitsOf(kind).log2_blocks_x;
}
constexpr size_t CoveredBlocksY(TransformKind kind) {
  return size_t{1} << TraitsOf(kind).log2_blocks_y;
}
constexpr size_t Log2CoveredBlocks(TransformKind kind) {
  return size_t{TraitsOf(kind).log2_blocks_x} + TraitsOf(kind).log2_blocks_y;
}
constexpr size_t CoveredBlocks(TransformKind kind) { return size_t{1} << Log2CoveredBlocks(kind); }

// The coefficient layout has 8 x ShortSideBlocks rows of 8 x LongSideBlocks values.
constexpr size_t ShortSideBlocks(TransformKind kind) {
  return std::min(CoveredBlocksX(kind), CoveredBlocksY(kind));
}
constexpr size_t LongSideBlocks(TransformKind kind) {
  return std::max(CoveredBlocksX(kind), CoveredBlocksY(kind));
}
constexpr size_t CoefficientCount(TransformKind kind) {
  return kBlockSize << Log2CoveredBlocks(kind);
}

// False for the single-block kinds that are assembled from smaller transforms.
constexpr bool IsPlainDct(TransformKind kind) {
  return kind == TransformKind::kDct8x8 || CoveredBlocks(kind) > 1;
}

constexpr size_t QuantTableIndex(TransformKind kind) { return TraitsOf(kind).quant_table; }

// Kinds of one bucket share their scan orders.
constexpr size_t CoeffOrderBucket(TransformKind kind) { return TraitsOf(kind).order_bucket; }

namespace internal {

template <size_t kCount>
using Blocks = std::integral_constant<size_t, kCount>;

constexpr TransformKind FirstKindWith(uint8_t TransformKindTraits::*trait, size_t value) {
  size_t kind = 0;
  while (kTransformKindTraits[kind].*trait != value) ++kind;
  return static_cast<TransformKind>(kind);
}

}  // namespace internal

// All kinds of a bucket, or of a table, have the same coefficient layout: any stands for the rest.
constexpr TransformKind FirstKindOfBucket(size_t bucket) {
  return internal::FirstKindWith(&TransformKindTraits::order_bucket, bucket);
}
constexpr TransformKind FirstKindOfQuantTable(size_t table) {
  return internal::FirstKindWith(&TransformKindTraits::quant_table, table);
}

// Calls visit(kind) for each kind of the mask, in ascending order.
template <typename Visitor>
constexpr void ForEachKind(uint32_t kinds_mask, Visitor visit) {
  for (size_t i = 0; i < kNumTransformKinds; ++i) {
    const auto kind = static_cast<TransformKind>(i);
    if (kinds_mask & KindBit(kind)) visit(kind);
  }
}

// Calls visit(CoveredBlocksX(kind), CoveredBlocksY(kind)), both as compile-time constants.
template <typename Visitor>
void WithCoveredBlocks(TransformKind kind, Visitor visit) {
  using internal::Blocks;
  switch (kind) {
    case TransformKind::kDct16x16:
      return visit(Blocks<2>(), Blocks<2>());
    case TransformKind::kDct32x32:
      return visit(Blocks<4>(), Blocks<4>());
    case TransformKind::kDct16x8:
      return visit(Blocks<1>(), Blocks<2>());
    case TransformKind::kDct8x16:
      return visit(Blocks<2>(), Blocks<1>());
    case TransformKind::kDct32x8:
      return visit(Blocks<1>(), Blocks<4>());
    case TransformKind::kDct8x32:
      return visit(Blocks<4>(), Blocks<1>());
    case TransformKind::kDct32x16:
      return visit(Blocks<2>(), Blocks<4>());
    case TransformKind::kDct16x32:
      return visit(Blocks<4>(), Blocks<2>());
    case TransformKind::kDct64x64:
      return visit(Blocks<8>(), Blocks<8>());
    case TransformKind::kDct64x32:
      return visit(Blocks<4>(), Blocks<8>());
    case TransformKind::kDct32x64:
      return visit(Blocks<8>(), Blocks<4>());
    case TransformKind::kDct128x128:
      return visit(Blocks<16>(), Blocks<16>());
    case TransformKind::kDct128x64:
      return visit(Blocks<8>(), Blocks<16>());
    case TransformKind::kDct64x128:
      return visit(Blocks<16>(), Blocks<8>());
    case TransformKind::kDct256x256:
      return visit(Blocks<32>(), Blocks<32>());
    case TransformKind::kDct256x128:
      return visit(Blocks<16>(), Blocks<32>());
    case TransformKind::kDct128x256:
      return visit(Blocks<32>(), Blocks<16>());
    default:
      return visit(Blocks<1>(), Blocks<1>());
  }
}

}  // namespace vorn
