// The entropy-coding contexts of the HF coefficients, shared by their reader and their writer.
//
// Each channel of a varblock is coded as its count of non-zero coefficients, followed by the
// coefficients in scan order up to the last non-zero one. One histogram set holds first the count
// contexts, interleaved over the block contexts, then one range of coefficient contexts per block
// context.

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "vorn/frame/vardct/transform_kind.h"

namespace vorn {

inline constexpr size_t kNonZeroCountContexts = 37;
inline constexpr size_t kZeroDensityContexts = 458;
// A stream that announces more non-zero coefficients than can still come reaches this far past its
// range before it fails.
inline constexpr size_t kZeroDensityOverrun = 16;

// The contexts of one histogram set.
constexpr size_t NumAcContexts(size_t num_block_contexts) {
  return num_block_contexts * (kNonZeroCountContexts + kZeroDensityContexts);
}

// Remembers the non-zero counts of one channel of one pass of a group, to predict the next ones.
// Coordinates are the channel's own (subsampled) blocks within the group. Varblocks come in raster
// order, so a prediction reads only what the same group has written and nothing needs clearing.
class NonZeroCountMap {
 public:
  size_t Predict(size_t bx, size_t by) const {
    if (bx == 0) return by == 0 ? kFirstPrediction : counts_[by - 1][0];
    const size_t left = counts_[by][bx - 1];
    return by == 0 ? left : (counts_[by - 1][bx] + left + 1) / 2;
  }

  // `count` is at most 63 per covered block.
  void Record(size_t bx, size_t by, TransformKind kind, size_t count) {
    const auto per_block =
        static_cast<uint8_t>((count + CoveredBlocks(kind) - 1) >> Log2CoveredBlocks(kind));
    const size_t last_x = bx + CoveredBlocksX(kind) - 1;
    const size_t last_y = by + CoveredBlocksY(kind) - 1;
    // Later varblocks touch this one only along its right and bottom edges.
    for (size_t y = by; y < last_y; ++y) counts_[y][last_x] = per_block;
    for (size_t x = bx; x < last_x; ++x) counts_[last_y][x] = per_block;
    counts_[last_y][last_x] = per_block;
  }

 private:
  static constexpr size_t kFirstPrediction = 32;

  uint8_t counts_[kGroupDimInBlocks][kGroupDimInBlocks];
};

constexpr size_t NonZeroCountContext(size_t predicted_count, size_t block_context,
                                     size_t num_block_contexts) {
  const size_t count = std::min(predicted_count, kBlockSize);
  return block_context + num_block_contexts * (count < 8 ? count : 4 + count / 2);
}

// Where the coefficient contexts of a block context start.
constexpr size_t CoefficientContextBase(size_t block_context, size_t num_block_contexts) {
  return num_block_contexts * kNonZeroCountContexts + block_context * kZeroDensityContexts;
}

// By non-zero coefficients still to come per covered block, rounded up. Entry 0 is unused.
inline constexpr uint8_t kNumNonzeroContext[kBlockSize] = {
    0,   0,   31,  62,  62,  93,  93,  93,  93,  123, 123, 123, 123, 152, 152, 152,
    152, 152, 152, 152, 152, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180, 180,
    180, 206, 206, 206, 206, 206, 206, 206, 206, 206, 206, 206, 206, 206, 206, 206,
    206, 206, 206, 206, 206, 206, 206, 206, 206, 206, 206, 206, 206, 206, 206, 206};

// By scan index per covered block, rounded down. Entry 0 is unused; the last one, also 0, lets a
// reader look one coefficient ahead.
inline constexpr uint8_t kCoeffFrequencyContext[kBlockSize + 1] = {
    0,  0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 15, 16, 16, 17, 17,
    18, 18, 19, 19, 20, 20, 21, 21, 22, 22, 23, 23, 23, 23, 24, 24, 24, 24, 25, 25, 25, 25,
    26, 26, 26, 26, 27, 27, 27, 27, 28, 28, 28, 28, 29, 29, 29, 29, 30, 30, 30, 30};

// Stands in for "the previous coefficient was non-zero" at the first coded coefficient.
constexpr bool InitialPreviousNonZero(size_t non_zero_count, size_t coefficient_count) {
  return non_zero_count <= coefficient_count / 16;
}
constexpr bool InitialPreviousNonZero(size_t non_zero_count, TransformKind kind) {
  return InitialPreviousNonZero(non_zero_count, CoefficientCount(kind));
}

// Relative to CoefficientContextBase.
constexpr size_t CoefficientTokenContext(size_t non_zeros_left, size_t scan_index,
                                         size_t log2_covered_blocks, bool previous_non_zero) {
  const size_t covered_blocks = size_t{1} << log2_covered_blocks;
  const size_t left_per_block = (non_zeros_left + covered_blocks - 1) >> log2_covered_blocks;
  const size_t density = size_t{kNumNonzeroContext[left_per_block]} +
                         kCoeffFrequencyContext[scan_index >> log2_covered_blocks];
  return 2 * density + previous_non_zero;
}

}  // namespace vorn
