/*
 * Turns quantization and sharpness into the filter's negative inverse sigma, in two passes over
 * the same plane. The first spreads one sigma over all blocks of a varblock; the second scales it
 * by each block's own sharpness and inverts it. Between the passes the plane holds sigma itself,
 * so the second must run exactly once after each fill.
 */
#include "vorn/render/epf_sigma.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "vorn/base/simd.h"

namespace vorn {
namespace {

// 2 sqrt(2) - 4.
constexpr float kInverseSigmaNumerator = -1.1715729f;
// Keeps the inverse finite.
constexpr float kSigmaNearestZero = -1e-4f;

// std::min: a NaN sigma stays NaN.
float Invert(float sigma) { return 1.0f / std::min(sigma, kSigmaNearestZero); }

// A row holds the sigma of each block's varblock; each is scaled by the block's sharpness and
// inverted in place.
void InvertSigmaRow(const std::array<float, kNumEpfSharpnessLevels>& sharpness_factors,
                    const uint8_t* sharpness, size_t xsize, float* row) {
  const Float4 nearest_zero = kSigmaNearestZero;
  size_t x = 0;
  for (; x + kLanes <= xsize; x += kLanes) {
    const Float4 factor = Gather(sharpness_factors.data(), LoadWidened<int32_t>(sharpness + x));
    const Float4 sigma = Load(row + x) * factor;
    // Sigma is negative, so the limit acts as an upper bound: a sharpness factor of 0 gives -0,
    // which becomes -1e-4 and inverts to -10000. The comparison is false for a NaN, which passes
    // through as it does in Invert().
    const Float4 limited = Select(nearest_zero < sigma, nearest_zero, sigma);
    Store(DivideByNonZero(1.0f, limited), row + x);
  }
  for (; x < xsize; ++x) row[x] = Invert(row[x] * sharpness_factors[sharpness[x]]);
}

}  // namespace

float ModularEpfInverseSigma(const RestorationFilter& filter) {
  return kInverseSigmaNumerator / filter.epf_sigma_for_modular;
}

Status ComputeEpfInverseSigma(const RestorationFilter& filter, const Rect& blocks,
                              float quant_scale, const TransformKindMap& kinds,
                              const ImagePlane<int32_t>& raw_quant_field,
                              const ImagePlane<uint8_t>& sharpness,
                              ImagePlane<float>* inverse_sigma) {
  VORN_REQUIRE(filter.epf_iterations != 0);
  VORN_REQUIRE(blocks.FitsIn(inverse_sigma->xsize(), inverse_sigma->ysize()));
  kinds.ForEachVarblock(blocks, [&](size_t bx, size_t by, TransformKind kind) {
    const float quant = quant_scale * static_cast<float>(raw_quant_field.Row(by)[bx]);
    const float quant_sigma = filter.epf_quant_multiplier / (quant * kInverseSigmaNumerator);
    // The fill is not clipped to `blocks`: a varblock that reached past the edge would overwrite
    // sigmas belonging to another rectangle.
    for (size_t y = by; y < by + CoveredBlocksY(kind); ++y) {
      std::fill_n(inverse_sigma->Row(y) + bx, CoveredBlocksX(kind), quant_sigma);
    }
  });
  for (size_t y = blocks.y0; y < blocks.y1(); ++y) {
    const uint8_t* const levels = sharpness.Row(y) + blocks.x0;
    // The levels index the factor table directly, in the gather as well as in the scalar tail.
    VORN_ASSERT(std::all_of(levels, levels + blocks.xsize,
                            [](uint8_t level) { return level < kNumEpfSharpnessLevels; }));
    InvertSigmaRow(filter.epf_sharpness, levels, blocks.xsize, inverse_sigma->Row(y) + blocks.x0);
  }
  return Status::Ok();
}

}  // namespace vorn
