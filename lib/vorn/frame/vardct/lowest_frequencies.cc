// These transforms see one value per block, so they are scalar.

#include <algorithm>

#include "vorn/frame/vardct/block_transform.h"
#include "vorn/frame/vardct/dct_kernels.h"

namespace vorn {
namespace {

// The lowest frequencies of a varblock of kBlocksX x kBlocksY blocks.
template <size_t kBlocksX, size_t kBlocksY>
struct LowestFrequencies {
  // Square and tall varblocks are stored transposed, so that rows of coefficients run along the
  // longer side.
  static constexpr bool kIsWide = kBlocksX > kBlocksY;
  static constexpr size_t kRowLength = kBlockDim * std::max(kBlocksX, kBlocksY);

  // Maps vertical frequency v and horizontal frequency u to an index. With two blocks side by
  // side, (0, 1) is at 0 * 16 + 1 = 1; with two stacked, (1, 0) is at 1 too.
  static constexpr size_t Position(size_t v, size_t u) {
    return kIsWide ? v * kRowLength + u : u * kRowLength + v;
  }

  // A DCT over the block columns, then one over the rows. It writes kBlocksX x kBlocksY
  // coefficients and leaves the others as they were.
  static void FromLf(const float* lf, size_t lf_stride, float* coefficients) {
    float columns[kBlocksX][kBlocksY];
    for (size_t x = 0; x < kBlocksX; ++x) {
      for (size_t y = 0; y < kBlocksY; ++y) columns[x][y] = lf[y * lf_stride + x];
      dct::ForwardDct1D<kBlocksY>(columns[x]);
    }
    for (size_t v = 0; v < kBlocksY; ++v) {
      float row[kBlocksX];
      for (size_t x = 0; x < kBlocksX; ++x) row[x] = columns[x][v];
      dct::ForwardDct1D<kBlocksX>(row);
      const float scale_v = DctResampleScale(kBlocksY, v);
      for (size_t u = 0; u < kBlocksX; ++u) {
        // The scale of the coefficient's row is applied before that of its column.
        const float scale_u = DctResampleScale(kBlocksX, u);
        // In the transposed layout u counts the rows, so its scale goes first there. The order
        // affects nothing but float rounding.
        coefficients[Position(v, u)] =
            kIsWide ? scale_v * row[u] * scale_u : scale_u * row[u] * scale_v;
      }
    }
  }

  // Goes the other way, rows before columns, and reads none but the lowest kBlocksX x kBlocksY
  // coefficients.
  static void ToLf(const float* coefficients, float* lf, size_t lf_stride) {
    float rows[kBlocksY][kBlocksX];
    for (size_t v = 0; v < kBlocksY; ++v) {
      for (size_t u = 0; u < kBlocksX; ++u) {
        rows[v][u] = coefficients[Position(v, u)] * LfResampleScale(kBlocksY, v) *
                     LfResampleScale(kBlocksX, u);
      }
      dct::InverseDct1D<kBlocksX>(rows[v]);
    }
    for (size_t x = 0; x < kBlocksX; ++x) {
      float column[kBlocksY];
      for (size_t v = 0; v < kBlocksY; ++v) column[v] = rows[v][x];
      dct::InverseDct1D<kBlocksY>(column);
      for (size_t y = 0; y < kBlocksY; ++y) lf[y * lf_stride + x] = column[y];
    }
  }
};

}  // namespace

// Writes one value per covered block. The block counts arrive as compile-time constants, which
// lets them select the template instance.
void ExtractLfValues(TransformKind kind, const float* coefficients, float* lf, size_t lf_stride) {
  WithCoveredBlocks(kind, [&](auto blocks_x, auto blocks_y) {
    LowestFrequencies<blocks_x, blocks_y>::ToLf(coefficients, lf, lf_stride);
  });
}

void ComputeLowestFrequenciesFromLf(TransformKind kind, const float* lf, size_t lf_stride,
                                    float* coefficients) {
  WithCoveredBlocks(kind, [&](auto blocks_x, auto blocks_y) {
    LowestFrequencies<blocks_x, blocks_y>::FromLf(lf, lf_stride, coefficients);
  });
}

}  // namespace vorn
