// The channels of one group, split from interleaved pixels and decorrelated.

#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vorn/base/simd.h"
#include "vorn/fast_lossless/sample_layout.h"

namespace vorn {

// Columns are converted, predicted and tested for runs this many at a time.
inline constexpr size_t kChunkSize = 8;

// Each row has a spare chunk in front, for the left neighbour of column 0, and is padded to whole
// chunks. Samples are int16_t up to 14 bits of depth, and int32_t above.
template <typename Sample>
struct SampleRows {
  static constexpr size_t StrideFor(size_t xsize) {
    return kChunkSize + RoundUpTo(xsize, kChunkSize);
  }

  Sample* Row(size_t y) const { return storage + y * StrideFor(xsize) + kChunkSize; }

  Sample* storage;
  size_t xsize;
  size_t ysize;
};

template <typename Sample>
using GroupChannels = std::array<SampleRows<Sample>, kFastMaxChannels>;

template <typename Sample, size_t kChannels>
VORN_INLINE void StoreDecorrelated(std::array<Vec<Sample>, kChannels> v, Sample* const* rows,
                                   size_t x) {
  if constexpr (kChannels >= 3) {
    // The reversible YCoCg transform.
    const Vec<Sample> co = v[0] - v[2];
    const Vec<Sample> between = v[2] + (co >> 1);
    const Vec<Sample> cg = v[1] - between;
    v[0] = between + (cg >> 1);
    v[1] = co;
    v[2] = cg;
  }
#pragma GCC unroll 4
  for (size_t c = 0; c < kChannels; ++c) Store(v[c], rows[c] + x);
}

// Returns the OR of the samples.
template <typename Input, size_t kChannels, typename Sample>
VORN_INLINE Uint16x8 SplitChunk(const uint8_t* pixels, bool big_endian, Sample* const* rows,
                                size_t x) {
  auto channels = LoadChannels<kChannels>(reinterpret_cast<const Input*>(pixels));
  Uint16x8 seen = 0;
  std::array<Vec<Sample>, kChannels> low;
  std::array<Vec<Sample>, kChannels> high;
#pragma GCC unroll 4
  for (size_t c = 0; c < kChannels; ++c) {
    const bool swap = sizeof(Input) == 2 && big_endian;
    const Uint16x8 v = swap ? channels[c] << 8 | channels[c] >> 8 : channels[c];
    seen = seen | v;
    low[c] = As<Sample>(sizeof(Sample) == 2 ? v : InterleaveLow(v, Uint16x8(0)));
    high[c] = As<Sample>(InterleaveHigh(v, Uint16x8(0)));
  }
  StoreDecorrelated(low, rows, x);
  if constexpr (sizeof(Sample) == 4) StoreDecorrelated(high, rows, x + kLanes);
  return seen;
}

template <typename Input, size_t kChannels, typename Sample>
Uint16x8 SplitRows(const PixelRows& pixels, bool big_endian, const GroupChannels<Sample>& out) {
  constexpr size_t kPixelBytes = kChannels * sizeof(Input);
  const size_t xsize = pixels.xsize;
  Uint16x8 seen = 0;
  for (size_t y = 0; y < pixels.ysize; ++y) {
    const uint8_t* in = pixels.Row(y);
    Sample* rows[kChannels];
    for (size_t c = 0; c < kChannels; ++c) rows[c] = out[c].Row(y);
    // Vector loads may need samples to be aligned, and must not reach past the caller's row.
    alignas(Input) uint8_t copy[kFastGroupDim * kPixelBytes];
    if (xsize % kChunkSize != 0 || reinterpret_cast<uintptr_t>(in) % sizeof(Input) != 0) {
      std::fill(std::copy_n(in, xsize * kPixelBytes, copy),
                copy + RoundUpTo(xsize, kChunkSize) * kPixelBytes, 0);
      in = copy;
    }
    for (size_t x = 0; x < xsize; x += kChunkSize) {
      seen = seen | SplitChunk<Input, kChannels>(in + x * kPixelBytes, big_endian, rows, x);
    }
  }
  return seen;
}

// Fails if a sample exceeds the bit depth: its residual might have no code.
template <typename Input, typename Sample>
Status SplitChannels(const PixelRows& pixels, const FastSampleLayout& layout,
                     const GroupChannels<Sample>& out) {
  constexpr std::array kByChannelCount = {SplitRows<Input, 1, Sample>, SplitRows<Input, 2, Sample>,
                                          SplitRows<Input, 3, Sample>, SplitRows<Input, 4, Sample>};
  const Uint16x8 seen = kByChannelCount[layout.channel_count - 1](pixels, layout.big_endian, out);
  const auto excess = static_cast<uint16_t>(~LowBitsMask(layout.bit_depth));
  VORN_REQUIRE(AllTrue((seen & excess) == 0));
  return Status::Ok();
}

}  // namespace vorn
