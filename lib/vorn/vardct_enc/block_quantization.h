// Quantisation of the HF coefficients of one channel of a varblock.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vorn/frame/vardct/quantizer.h"
#include "vorn/frame/vardct/transform_kind.h"

namespace vorn {

// Below these magnitudes, in steps, coefficients become 0. One per quadrant of the coefficient
// layout, in raster order.
using DeadZones = std::array<float, 4>;

struct ChannelQuantizer {
  // Rounds the coefficients that are outside their dead zones; the others, and the lowest
  // frequencies, give 0.
  void DeadZoneQuantizeBlock(const float* coefficients, int32_t quant, DeadZones dead_zones,
                             int32_t* quantized) const;

  // Looks at what `quant` would make of the coefficients and returns a better value: higher where
  // it would wipe out faint detail, lower where the varblock is busy all over.
  int32_t AdjustBlockQuant(const float* coefficients, int32_t quant, DeadZones* dead_zones) const;

  // What a decoder makes of quantised luma.
  void DequantizeLuma(const int32_t* quantized, int32_t quant, float* coefficients) const;

  const Quantizer& quantizer;
  TransformKind kind;
  size_t channel;
  // The frame's extra precision for the channel.
  float matrix_factor;
};

}  // namespace vorn
