// The shape of the pixels that the fast lossless encoder reads, and the tokens that it writes.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vorn/base/integer_math.h"

namespace vorn {

inline constexpr uint32_t kFastGroupSizeShift = 1;
inline constexpr size_t kFastGroupDim = 128 << kFastGroupSizeShift;
inline constexpr size_t kFastMaxChannels = 4;

enum class SampleDepthClass : uint8_t { kDepth8OrLess, kDepth9To13, kDepth14, kDepth15To16 };

struct FastSampleLayout {
  size_t channel_count = 0;  // Grey or RGB, each with or without alpha.
  uint32_t bit_depth = 0;    // 1 to 16; above 8 a sample takes two bytes.
  bool big_endian = false;

  bool HasColor() const { return channel_count >= 3; }
  bool HasAlpha() const { return channel_count % 2 == 0; }

  SampleDepthClass DepthClass() const {
    if (bit_depth <= 8) return SampleDepthClass::kDepth8OrLess;
    if (bit_depth <= 13) return SampleDepthClass::kDepth9To13;
    return bit_depth == 14 ? SampleDepthClass::kDepth14 : SampleDepthClass::kDepth15To16;
  }
};

// Interleaved samples in the application's memory.
struct PixelRows {
  const uint8_t* first = nullptr;
  size_t stride = 0;
  size_t xsize = 0;
  size_t ysize = 0;

  const uint8_t* Row(size_t y) const { return first + y * stride; }
};

inline constexpr size_t kNumResidualTokens = 19;
inline constexpr size_t kNumLzLengthTokens = 33;

// A run of zeros is coded as one zero and a copy of it, and is never shorter than this.
inline constexpr uint32_t kMinZeroRun = 8;

// The bits below the highest follow the token.
constexpr uint32_t ResidualToken(uint32_t zigzag) { return BitWidth(zigzag); }

// Lengths below this are their own token; the bits below the highest of any other follow it.
inline constexpr uint32_t kNumDirectLzLengths = 16;

// `value` is the run's length less the minimum.
constexpr uint32_t LzLengthToken(uint32_t value) {
  return value < kNumDirectLzLengths ? value : 12 + FloorLog2(value);
}

struct FastTokenCounts {
  std::array<uint64_t, kNumResidualTokens> raw{};
  std::array<uint64_t, kNumLzLengthTokens> lz77{};
};

}  // namespace vorn
