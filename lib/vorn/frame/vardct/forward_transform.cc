/*
 * Turns the samples of one transform into frequency coefficients, with a routine chosen by the
 * transform kind. Kinds that divide a single 8x8 block transform its quarters or halves separately
 * and interleave the results, which leaves the mean of each part near the block's top left corner.
 * A last step merges those means, so that coefficient 0 describes the whole block and its
 * neighbours the differences between parts. The remaining kinds are one DCT over all the blocks
 * they cover.
 */
#include <array>

#include "vorn/base/simd.h"
#include "vorn/frame/vardct/afv_basis.h"
#include "vorn/frame/vardct/block_transform.h"
#include "vorn/frame/vardct/dct_kernels.h"
#include "vorn/frame/vardct/single_block_layouts.h"

namespace vorn {
namespace {

using dct::ForwardDct2D;

// One sample per row, so that four basis functions are evaluated at once.
struct TransposedAfvBasis {
  // Swaps the indices of kAfvBasis: row j holds what sample j contributes to each of the 16
  // coefficients, so AfvForward4x4 can scale a row by one sample and add it up.
  constexpr TransposedAfvBasis() {
    for (size_t sample = 0; sample < kQuarterSize; ++sample) {
      for (size_t k = 0; k < kQuarterSize; ++k) rows[sample][k] = kAfvBasis[k][sample];
    }
  }

  alignas(16) float rows[kQuarterSize][kQuarterSize] = {};
};
constexpr TransposedAfvBasis kTransposedAfvBasis;

// Spreads a quarter over every second row and column from (y, x) on. Entry 0 of the four quarters
// thus lands on block[0], [1], [8] and [9], the 2x2 square that HaarStep2x2 works on.
VORN_INLINE void ScatterQuarter(const float* quarter, size_t y, size_t x, float* block) {
#pragma GCC unroll 16
  for (size_t i = 0; i < kQuarterSize; ++i) block[QuarterPosition(y, x, i)] = quarter[i];
}

// Halves 2 kSide x 2 kSide values into their means, with three squares of details beside them.
template <size_t kSide>
VORN_INLINE void HaarLevel(const float* in, size_t stride, float* block) {
  // All cells are computed before anything is written, because `in` and `block` are the same
  // memory in the later levels.
  std::array<float, 4> cells[kSide][kSide];
  for (size_t y = 0; y < kSide; ++y) {
    const float* upper = in + 2 * y * stride;
    const float* lower = upper + stride;
    for (size_t x = 0; x < kSide; ++x) {
      cells[y][x] = Hadamard2x2(upper[2 * x], upper[2 * x + 1], lower[2 * x], lower[2 * x + 1]);
    }
  }
#pragma GCC unroll 4
  for (size_t i = 0; i < 4; ++i) {
    // Square 0 is at the top left, 1 to its right, 2 below and 3 diagonal. For kSide 4, square 3
    // starts at (8 + 1) * 4 = 36, which is row 4, column 4.
    float* square = block + (i / 2 * kBlockDim + i % 2) * kSide;
    for (size_t y = 0; y < kSide; ++y) {
      for (size_t x = 0; x < kSide; ++x) square[y * kBlockDim + x] = cells[y][x][i] * 0.25f;
    }
  }
}

// Replaces the means of the four quarters by their own mean and three details.
void HaarStep2x2(float* block) { HaarLevel<1>(block, kBlockDim, block); }

void ForwardIdentity(const float* samples, size_t stride, float* block) {
#pragma GCC unroll 4
  for (size_t q = 0; q < 4; ++q) {
    const float* quarter = samples + QuarterOffset(q / 2, q % 2, stride);
    const float pivot = quarter[kIdentityPivot / 4 * stride + kIdentityPivot % 4];
    float residuals[kQuarterSize];
    float sum = 0.0f;
#pragma GCC unroll 16
    for (size_t i = 0; i < kQuarterSize; ++i) {
      const float sample = quarter[i / 4 * stride + i % 4];
      sum += sample;
      residuals[i] = sample - pivot;
    }
    // The pivot's own residual is 0, so its slot can hold residual 0 and slot 0 is free for the
    // mean. The pivot itself is not stored: if it is 2 and the samples sum to 48, the mean is 3
    // and the residuals sum to 16, so the inverse finds 3 - 16 / 16 = 2.
    residuals[kIdentityPivot] = residuals[0];
    residuals[0] = sum * (1.0f / kQuarterSize);
    ScatterQuarter(residuals, q / 2, q % 2, block);
  }
  HaarStep2x2(block);
}

void ForwardDct2x2(const float* samples, size_t stride, float* block) {
  // Each level reads the means that the one before left at the top left: 64 samples become 16
  // means, then 4, then 1. The details written by earlier levels lie outside that square and stay
  // as they are.
  HaarLevel<4>(samples, stride, block);
  HaarLevel<2>(block, kBlockDim, block);
  HaarStep2x2(block);
}

VORN_INLINE void ForwardQuarter(const float* samples, size_t stride, size_t y, size_t x,
                                float* block) {
  float quarter[kQuarterSize];
  float scratch[kQuarterSize];
  ForwardDct2D<4, 4>(samples, stride, quarter, scratch);
  ScatterQuarter(quarter, y, x, block);
}

template <size_t kWidth, size_t kHeight>
VORN_INLINE void ForwardHalf(const float* samples, size_t stride, size_t y, float* block) {
  float half[kHalfSize];
  float scratch[kHalfSize];
  ForwardDct2D<kWidth, kHeight>(samples, stride, half, scratch);
#pragma GCC unroll 8
  // Whole vectors can be stored because a half keeps its rows of eight together and only skips
  // every second row of the block.
  for (size_t i = 0; i < kHalfSize; i += kLanes) Store(Load(half + i), block + HalfPosition(y, i));
}

void ForwardFourQuarters(const float* samples, size_t stride, float* block) {
#pragma GCC unroll 4
  for (size_t q = 0; q < 4; ++q) {
    ForwardQuarter(samples + QuarterOffset(q / 2, q % 2, stride), stride, q / 2, q % 2, block);
  }
  HaarStep2x2(block);
}

template <size_t kWidth, size_t kHeight>
void ForwardTwoHalves(const float* samples, size_t stride, float* block) {
  ForwardHalf<kWidth, kHeight>(samples, stride, 0, block);
  // Halves that are 8 wide lie one above the other, so the second starts 4 rows down. Halves that
  // are 4 wide lie side by side, and it starts 4 columns to the right.
  ForwardHalf<kWidth, kHeight>(samples + (kWidth > kHeight ? 4 * stride : 4), stride, 1, block);
  const float first_mean = block[0];
  const float second_mean = block[kBlockDim];
  // Both means are read first, as each result needs both. Means of 10 and 6 become 8 and 2, from
  // which the inverse gets 8 + 2 and 8 - 2.
  block[0] = (first_mean + second_mean) * 0.5f;
  block[kBlockDim] = (first_mean - second_mean) * 0.5f;
}

void AfvForward4x4(AfvCorner corner, const float* quarter, size_t stride, float* coefficients) {
  Float4 sums[4] = {Broadcast(0.0f), Broadcast(0.0f), Broadcast(0.0f), Broadcast(0.0f)};
#pragma GCC unroll 16
  for (size_t j = 0; j < kQuarterSize; ++j) {
    // Mirrors the quarter so that j = 0 is the sample in the block's own corner, whichever corner
    // that is. In a bottom left quarter, j = 1 reads row 3, column 1.
    const size_t y = corner.y ? 3 - j / 4 : j / 4;
    const size_t x = corner.x ? 3 - j % 4 : j % 4;
    const Float4 sample = Broadcast(quarter[y * stride + x]);
#pragma GCC unroll 4
    for (size_t k = 0; k < 4; ++k)
      sums[k] = sums[k] + Load(kTransposedAfvBasis.rows[j] + 4 * k) * sample;
  }
  for (size_t k = 0; k < 4; ++k) Store(sums[k], coefficients + 4 * k);
}

void ForwardAfv(AfvCorner corner, const float* samples, size_t stride, float* block) {
  float coefficients[kQuarterSize];
  // The slots don't depend on the corner, only the sample offsets do. The corner quarter takes the
  // even columns of even rows, the quarter beside it the odd columns, and the half on the other
  // side the odd rows.
  AfvForward4x4(corner, samples + QuarterOffset(corner.y, corner.x, stride), stride, coefficients);
  ScatterQuarter(coefficients, 0, 0, block);
  ForwardQuarter(samples + QuarterOffset(corner.y, 1 - corner.x, stride), stride, 0, 1, block);
  ForwardHalf<8, 4>(samples + QuarterOffset(1 - corner.y, 0, stride), stride, 1, block);

  // Coefficient 0 of the AFV basis is four times the mean, unlike that of the DCTs.
  const float corner_mean = block[0] * 0.25f;
  const float beside_mean = block[1];
  const float far_half_mean = block[kBlockDim];
  // The far half counts twice because it has twice the samples of a quarter. Means of 3, 1 and 4
  // give (3 + 1 + 8) / 4 = 3 here, then 1 for the two quarters' difference and (4 - 8) / 4 = -1
  // for that of the halves.
  block[0] = (corner_mean + beside_mean + 2.0f * far_half_mean) * 0.25f;
  block[1] = (corner_mean - beside_mean) * 0.5f;
  block[kBlockDim] = (corner_mean + beside_mean - 2.0f * far_half_mean) * 0.25f;
}

}  // namespace

void ForwardBlockTransform(TransformKind kind, const float* samples, size_t sample_stride,
                           float* coefficients, float* scratch) {
  switch (kind) {
    case TransformKind::kIdentity:
      return ForwardIdentity(samples, sample_stride, coefficients);
    case TransformKind::kDct2x2:
      return ForwardDct2x2(samples, sample_stride, coefficients);
    case TransformKind::kDct4x4:
      return ForwardFourQuarters(samples, sample_stride, coefficients);
    case TransformKind::kDct4x8:
      return ForwardTwoHalves<8, 4>(samples, sample_stride, coefficients);
    case TransformKind::kDct8x4:
      return ForwardTwoHalves<4, 8>(samples, sample_stride, coefficients);
    case TransformKind::kAfv0:
    case TransformKind::kAfv1:
    case TransformKind::kAfv2:
    case TransformKind::kAfv3:
      return ForwardAfv(CornerOf(kind), samples, sample_stride, coefficients);
    default:
      // The block counts arrive as constants carried by their types, which lets them be template
      // arguments. Only this branch uses `scratch`; the others keep small buffers on the stack.
      return WithCoveredBlocks(kind, [&](auto blocks_x, auto blocks_y) {
        ForwardDct2D<kBlockDim * blocks_x, kBlockDim * blocks_y>(samples, sample_stride,
                                                                 coefficients, scratch);
      });
  }
}

}  // namespace vorn
