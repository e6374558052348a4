/*
 * Rebuilds the samples of one transform from its coefficients, undoing ForwardBlockTransform kind
 * by kind. For a divided 8x8 block, the merged values at the top left are first separated into the
 * mean of each part. Each part's other coefficients are then gathered from their interleaved
 * places, the mean is put in as coefficient 0, and the part is transformed straight into its area
 * of the samples. The coefficients are only read, so the separated means travel as arguments
 * instead of being written back.
 */
#include <array>
#include <utility>

#include "vorn/base/simd.h"
#include "vorn/frame/vardct/afv_basis.h"
#include "vorn/frame/vardct/block_transform.h"
#include "vorn/frame/vardct/dct_kernels.h"
#include "vorn/frame/vardct/single_block_layouts.h"

namespace vorn {
namespace {

using dct::InverseDct2D;

// The 4x4 coefficients that start at (y, x) and take every second row and column.
VORN_INLINE void GatherQuarter(const float* block, size_t y, size_t x, float dc, float* quarter) {
#pragma GCC unroll 16
  // Slot 0 is replaced because the block holds a merged value there, not this quarter's own mean.
  for (size_t i = 0; i < kQuarterSize; ++i)
    quarter[i] = i == 0 ? dc : block[QuarterPosition(y, x, i)];
}

// The 4x8 coefficients that start at row y and take every second row.
VORN_INLINE void GatherHalf(const float* block, size_t y, float dc, float* half) {
#pragma GCC unroll 32
  for (size_t i = 0; i < kHalfSize; ++i) half[i] = i == 0 ? dc : block[HalfPosition(y, i)];
}

// Undoes HaarStep2x2. The same butterfly applied twice multiplies by 4, and the forward step
// already scaled by 1/4, so no factor is needed. Means of 1, 1, 1 and 5 are stored as 2, -1, -1
// and 1, and the first comes back as 2 - 1 - 1 + 1 = 1.
std::array<float, 4> QuarterMeans(const float* block) {
  return Hadamard2x2(block[0], block[1], block[kBlockDim], block[kBlockDim + 1]);
}

void InverseIdentity(const float* block, float* samples, size_t stride) {
  const std::array<float, 4> means = QuarterMeans(block);
#pragma GCC unroll 4
  for (size_t q = 0; q < 4; ++q) {
    float residuals[kQuarterSize];
    // The 0 passed for slot 0 is the pivot's residual, which the swap below moves to the pivot's
    // place.
    GatherQuarter(block, q / 2, q % 2, 0.0f, residuals);
    float sum = 0.0f;
    for (size_t i = 1; i < kQuarterSize; ++i) sum += residuals[i];
    // The mean is the pivot plus the average residual, so subtracting that average gives the
    // pivot. The sum can skip slot 0, as the residual of sample 0 is still in the pivot's slot.
    const Float4 pivot = Broadcast(means[q] + sum * (-1.0f / kQuarterSize));
    // Puts the residual of sample 0 back in its place. It has to come after the sum, which relies
    // on the stored order.
    std::swap(residuals[0], residuals[kIdentityPivot]);
    float* quarter = samples + QuarterOffset(q / 2, q % 2, stride);
    for (size_t y = 0; y < 4; ++y) Store(pivot + Load(residuals + 4 * y), quarter + y * stride);
  }
}

// Doubles the kSide x kSide means with the three squares of details that lie beside them.
template <size_t kSide>
VORN_INLINE void InverseHaarLevel(const float* means, const float* block, float* out,
                                  size_t stride) {
#pragma GCC unroll 4
  // `means` is packed with kSide values to a row, while the details stay in the block with its
  // stride of 8. `out` must not overlap `means`, because the first output rows are written before
  // the later means are read.
  for (size_t y = 0; y < kSide; ++y) {
    const float* upper = block + y * kBlockDim;
    const float* lower = upper + kSide * kBlockDim;
    // With four cells to a row, each of the four results is a vector of every second sample.
    // Interleaving the left and right samples gives the first and last four columns of an output
    // row.
    if constexpr (kSide == kLanes) {
      // A row of cells at once, whose two columns of samples are then interleaved.
      const auto [top_left, top_right, bottom_left, bottom_right] = Hadamard2x2(
          Load(means + y * kSide), Load(upper + kSide), Load(lower), Load(lower + kSide));
      float* top = out + 2 * y * stride;
      float* bottom = top + stride;
      Store(InterleaveLow(top_left, top_right), top);
      Store(InterleaveHigh(top_left, top_right), top + kLanes);
      Store(InterleaveLow(bottom_left, bottom_right), bottom);
      Store(InterleaveHigh(bottom_left, bottom_right), bottom + kLanes);
    } else {
#pragma GCC unroll 4
      for (size_t x = 0; x < kSide; ++x) {
        const std::array<float, 4> cell =
            Hadamard2x2(means[y * kSide + x], upper[x + kSide], lower[x], lower[x + kSide]);
        // Entry i goes to row i / 2, column i % 2 of its cell. For y = 1, x = 0 and i = 3, that is
        // row 3, column 1 of the output.
        for (size_t i = 0; i < 4; ++i) out[(2 * y + i / 2) * stride + 2 * x + i % 2] = cell[i];
      }
    }
  }
}

void InverseDct2x2(const float* block, float* samples, size_t stride) {
  float means_4x4[4 * 4];
  // The levels run from coarse to fine, the reverse of ForwardDct2x2: 4 means, then 16, then the
  // 64 samples. The array from QuarterMeans is a temporary that lives just until this call
  // returns.
  InverseHaarLevel<2>(QuarterMeans(block).data(), block, means_4x4, 4);
  InverseHaarLevel<4>(means_4x4, block, samples, stride);
}

VORN_INLINE void InverseQuarter(const float* block, size_t y, size_t x, float mean, float* samples,
                                size_t stride) {
  float quarter[kQuarterSize];
  float scratch[kQuarterSize];
  GatherQuarter(block, y, x, mean, quarter);
  InverseDct2D<4, 4>(quarter, samples, stride, scratch);
}

template <size_t kWidth, size_t kHeight>
VORN_INLINE void InverseHalf(const float* block, size_t y, float mean, float* samples,
                             size_t stride) {
  float half[kHalfSize];
  float scratch[kHalfSize];
  GatherHalf(block, y, mean, half);
  InverseDct2D<kWidth, kHeight>(half, samples, stride, scratch);
}

void InverseFourQuarters(const float* block, float* samples, size_t stride) {
  const std::array<float, 4> means = QuarterMeans(block);
#pragma GCC unroll 4
  for (size_t q = 0; q < 4; ++q) {
    InverseQuarter(block, q / 2, q % 2, means[q], samples + QuarterOffset(q / 2, q % 2, stride),
                   stride);
  }
}

template <size_t kWidth, size_t kHeight>
void InverseTwoHalves(const float* block, float* samples, size_t stride) {
  // The same choice as in ForwardTwoHalves: 4 rows down for wide halves, 4 columns to the right
  // for tall ones.
  float* second = samples + (kWidth > kHeight ? 4 * stride : 4);
  // The sum and difference need no factor, since the forward transform halved them: 8 and 2 give
  // back 10 and 6.
  InverseHalf<kWidth, kHeight>(block, 0, block[0] + block[kBlockDim], samples, stride);
  InverseHalf<kWidth, kHeight>(block, 1, block[0] - block[kBlockDim], second, stride);
}

VORN_INLINE void AfvInverse4x4(AfvCorner corner, const float* coefficients, float* quarter,
                               size_t stride) {
  Float4 rows[4] = {Broadcast(0.0f), Broadcast(0.0f), Broadcast(0.0f), Broadcast(0.0f)};
#pragma GCC unroll 16
  for (size_t j = 0; j < kQuarterSize; ++j) {
    const Float4 coefficient = Broadcast(coefficients[j]);
#pragma GCC unroll 4
    // Adds up whole basis functions, each scaled by its coefficient. That takes kAfvBasis as it is
    // stored, four samples of a function at a time, where the forward direction needs it
    // transposed.
    for (size_t y = 0; y < 4; ++y) rows[y] = rows[y] + coefficient * Load(kAfvBasis[j] + 4 * y);
  }
  for (size_t y = 0; y < 4; ++y) {
    // The mirroring happens on output: the columns are reversed for a corner on the right and the
    // rows stored from the bottom up for one below. It must match the order in which AfvForward4x4
    // reads the samples.
    Store(corner.x ? Reverse(rows[y]) : rows[y], quarter + (corner.y ? 3 - y : y) * stride);
  }
}

void InverseAfv(AfvCorner corner, const float* block, float* samples, size_t stride) {
  // The mean of the two quarters on the corner's side. With 3, 1 and -1 in block[0], [1] and [8]
  // it is 2. The corner's mean is then 1 + 2 = 3, its neighbour's 2 - 1 = 1 and the far half's 3 +
  // 1 = 4.
  const float near_half_mean = block[0] + block[kBlockDim];
  float coefficients[kQuarterSize];
  // The factor 4 turns the corner's mean into coefficient 0 of the AFV basis, reversing the 0.25
  // in ForwardAfv.
  GatherQuarter(block, 0, 0, (block[1] + near_half_mean) * 4.0f, coefficients);
  AfvInverse4x4(corner, coefficients, samples + QuarterOffset(corner.y, corner.x, stride), stride);
  InverseQuarter(block, 0, 1, near_half_mean - block[1],
                 samples + QuarterOffset(corner.y, 1 - corner.x, stride), stride);
  InverseHalf<8, 4>(block, 1, block[0] - block[kBlockDim],
                    samples + QuarterOffset(1 - corner.y, 0, stride), stride);
}

}  // namespace

void InverseTransformBlock(TransformKind kind, const float* coefficients, float* samples,
                           size_t sample_stride, float* scratch) {
  switch (kind) {
    case TransformKind::kIdentity:
      return InverseIdentity(coefficients, samples, sample_stride);
    case TransformKind::kDct2x2:
      return InverseDct2x2(coefficients, samples, sample_stride);
    case TransformKind::kDct4x4:
      return InverseFourQuarters(coefficients, samples, sample_stride);
    case TransformKind::kDct4x8:
      return InverseTwoHalves<8, 4>(coefficients, samples, sample_stride);
    case TransformKind::kDct8x4:
      return InverseTwoHalves<4, 8>(coefficients, samples, sample_stride);
    case TransformKind::kAfv0:
    case TransformKind::kAfv1:
    case TransformKind::kAfv2:
    case TransformKind::kAfv3:
      return InverseAfv(CornerOf(kind), coefficients, samples, sample_stride);
    default:
      // As in the forward direction, the sizes are compile-time constants, and `scratch` is needed
      // by this branch alone.
      return WithCoveredBlocks(kind, [&](auto blocks_x, auto blocks_y) {
        InverseDct2D<kBlockDim * blocks_x, kBlockDim * blocks_y>(coefficients, samples,
                                                                 sample_stride, scratch);
      });
  }
}

}  // namespace vorn
