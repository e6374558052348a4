// The factors by which X and B are predicted from Y: one pair per 64x64 tile for the HF
// coefficients, and one pair for the whole LF image.

#pragma once

#include <vorn/memory_manager.h>

#include <cstddef>
#include <cstdint>

#include "vorn/base/bit_reader.h"
#include "vorn/base/plane.h"
#include "vorn/base/status.h"
#include "vorn/headers/field_coders.h"
#include "vorn/headers/frame_sizes.h"

namespace vorn {

inline constexpr size_t kColorTileDim = 64;
inline constexpr size_t kColorTileDimInBlocks = kColorTileDim / kBlockDim;

struct ChromaFromLumaMap {
  static constexpr uint32_t kDefaultColorFactor = 84;
  static constexpr float kDefaultBaseB = 1.0f;
  static constexpr U32Coding kColorFactorCoding{Val(kDefaultColorFactor), Val(256),
                                                BitsOffset(8, 2), BitsOffset(16, 258)};

  // For a frame of that many pixels, with every stored factor 0. Decoders always start from
  // `predict_b_from_y`; only recompressed JPEG files turn it off, and they code that explicitly.
  static ValueOrStatus<ChromaFromLumaMap> Create(const VornMemoryManager* memory, size_t xsize,
                                                 size_t ysize, bool predict_b_from_y = true);

  // Reads everything but the two planes.
  Status DecodeHeader(BitReader& reader);
  bool HasDefaultHeader() const;

  // What a stored factor stands for.
  float ColorScale() const { return 1.0f / static_cast<float>(color_factor); }
  float XFactor(int32_t stored) const { return base_x + static_cast<float>(stored) * ColorScale(); }
  float BFactor(int32_t stored) const { return base_b + static_cast<float>(stored) * ColorScale(); }

  float LfXFactor() const { return XFactor(lf_x); }
  float LfBFactor() const { return BFactor(lf_b); }

  // Stored factors, one per tile.
  ImagePlane<int8_t> x_factors;
  ImagePlane<int8_t> b_factors;

  uint32_t color_factor = kDefaultColorFactor;
  float base_x = 0.0f;
  float base_b = kDefaultBaseB;
  // The stored factors of the LF image: -128 to 127.
  int32_t lf_x = 0;
  int32_t lf_b = 0;
};

}  // namespace vorn
