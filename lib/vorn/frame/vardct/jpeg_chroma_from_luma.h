// Chroma from luma for recompressed JPEG files. It works on the quantised coefficients, in fixed
// point, so that the decoder adds back exactly what the encoder took away.

#pragma once

#include <cstdint>

#include "vorn/frame/vardct/chroma_from_luma_map.h"

namespace vorn {

inline constexpr int kJpegCflFractionBits = 11;
inline constexpr int32_t kJpegCflOne = 1 << kJpegCflFractionBits;

// Converts luma steps to chroma steps at one position. Both table values are 1 to 65535.
constexpr int32_t JpegCflStepRatio(int32_t luma_step, int32_t chroma_step) {
  return luma_step * kJpegCflOne / chroma_step;
}

// A tile's stored factor in fixed point.
constexpr int32_t JpegCflFactor(int32_t stored) {
  return stored * kJpegCflOne / int32_t{ChromaFromLumaMap::kDefaultColorFactor};
}

// The product wraps around 32 bits, which only 16-bit quantisation tables can make it do.
constexpr int32_t JpegCflMultiply(int32_t a, int32_t b) {
  const uint32_t product = static_cast<uint32_t>(a) * static_cast<uint32_t>(b);
  return static_cast<int32_t>(product + kJpegCflOne / 2) >> kJpegCflFractionBits;
}

// What a quantised luma coefficient predicts for the chroma coefficient at its position.
constexpr int32_t JpegCflPrediction(int32_t luma, int32_t step_ratio, int32_t factor) {
  return JpegCflMultiply(luma, JpegCflMultiply(step_ratio, factor));
}

}  // namespace vorn
