#include "vorn/render/epf_sigma.h"

#include <algorithm>

namespace vorn {
namespace {

// 2 sqrt(2) - 4.
constexpr float kInverseSigmaNumerator = -1.1715729f;
// Keeps the inverse finite.
constexpr float kSigmaNearestZero = -1e-4f;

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
    for (size_t y = by; y < by + CoveredBlocksY(kind); ++y) {
      for (size_t x = bx; x < bx + CoveredBlocksX(kind); ++x) {
        VORN_ASSERT(sharpness.Row(y)[x] < kNumEpfSharpnessLevels);
        const float sigma = quant_sigma * filter.epf_sharpness[sharpness.Row(y)[x]];
        inverse_sigma->Row(y)[x] = 1.0f / std::min(sigma, kSigmaNearestZero);
      }
    }
  });
  return Status::Ok();
}

}  // namespace vorn
