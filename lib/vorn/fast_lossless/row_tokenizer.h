// Turns rows of samples into literals and runs of zeros. Sampling and coding both go through it, so
// the statistics see the tokens that will be written.

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "vorn/base/simd.h"
#include "vorn/fast_lossless/fast_prefix_code.h"
#include "vorn/fast_lossless/sample_rows.h"

namespace vorn {

// Zig-zagged residuals of the clamped gradient predictor.
template <typename Sample>
VORN_INLINE Vec<std::make_unsigned_t<Sample>> PredictResiduals(const Sample* row, const Sample* top,
                                                               const Sample* top_left) {
  const Vec<Sample> west = Load(row - 1);
  const Vec<Sample> north = Load(top);
  // Clamping the corner first gives the same prediction, and nothing that wraps is compared.
  const Vec<Sample> corner = Clamp(Load(top_left), Min(west, north), Max(west, north));
  const Vec<Sample> residual = Load(row) - (west + north - corner);
  return As<std::make_unsigned_t<Sample>>(residual << 1 ^ residual >> (8 * sizeof(Sample) - 1));
}

// `Sink` has ZeroRun(length), Literal(zigzag), and TabledChunk(zigzags) for a whole chunk of
// literals below FastPrefixCode::kNumTabledLiterals.
template <typename Sample, typename Sink>
class RowTokenizer {
 public:
  explicit RowTokenizer(const Sink& sink) : sink_(sink) {}

  // Takes the first `xsize` columns of the rows from `first_row` on. Runs go on from row to row.
  VORN_INLINE void AddRows(const SampleRows<Sample>& rows, size_t first_row, size_t xsize) {
    for (size_t y = first_row; y < rows.ysize; ++y) {
      Sample* row = rows.Row(y);
      // Missing neighbours are replaced as for any Modular channel.
      if (y == 0) {
        row[-1] = 0;
      } else {
        row[-1] = rows.Row(y - 1)[-1] = rows.Row(y - 1)[0];
      }
      const Sample* top = y == 0 ? row - 1 : rows.Row(y - 1);
      const Sample* top_left = y == 0 ? top : top - 1;
      AddRow(row, top, top_left, xsize);
    }
  }

  VORN_INLINE void FlushRun() {
    if (run_ != 0) sink_.ZeroRun(run_);
    run_ = 0;
  }

  const Sink& sink() const { return sink_; }

 private:
  using Zigzag = std::make_unsigned_t<Sample>;

  // Rows are predicted ahead in stretches, so that the literals are read from settled memory.
  static constexpr size_t kStretch = 256;

  VORN_INLINE void AddRow(const Sample* row, const Sample* top, const Sample* top_left,
                          size_t xsize) {
    Zigzag zigzags[kStretch];
    for (size_t start = 0; start < xsize; start += kStretch) {
      const size_t count = std::min(kStretch, xsize - start);
      for (size_t i = 0; i < RoundUpTo(count, kChunkSize); i += Vec<Sample>::kSize) {
        const size_t x = start + i;
        Store(PredictResiduals(row + x, top + x, top_left + x), zigzags + i);
      }
      size_t i = 0;
      for (; i + kChunkSize <= count; i += kChunkSize) AddWholeChunk(zigzags + i);
      if (i < count) AddAnyChunk(zigzags + i, count - i);
    }
  }

  VORN_INLINE void AddWholeChunk(const Zigzag* zigzags) {
    Vec<Zigzag> any = Load(zigzags);
    if constexpr (sizeof(Sample) == 4) any = any | Load(zigzags + kLanes);
    constexpr auto kUntabled = static_cast<Zigzag>(-FastPrefixCode::kNumTabledLiterals);
    if (AllTrue(any == 0)) {
      run_ += kChunkSize;
    } else if (VORN_LIKELY(run_ == 0 && AllTrue((any & kUntabled) == 0))) {
      sink_.TabledChunk(zigzags);
    } else {
      AddAnyChunk(zigzags, kChunkSize);
    }
  }

  // Only a whole chunk of zeros opens a run, but an open run takes every zero up to the next
  // literal.
  VORN_INLINE void AddAnyChunk(const Zigzag* zigzags, size_t count) {
    size_t i = 0;
    if (run_ != 0) {
      for (; i < count && zigzags[i] == 0; ++i) ++run_;
      if (i == count) return;
      FlushRun();
    }
    for (; i < count; ++i) sink_.Literal(zigzags[i]);
  }

  Sink sink_;
  uint32_t run_ = 0;  // 0, or at least kMinZeroRun.
};

}  // namespace vorn
