#include "vorn/vardct_enc/chroma_from_luma_search.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "vorn/base/integer_math.h"
#include "vorn/base/simd.h"

namespace vorn {
namespace {

// The cost, per sample, of the factor's square. It keeps a tile without luma detail at 0.
constexpr float kFactorPenalty = 1e-9f;
// Small factors are not worth their bits; all move towards 0 by this much.
constexpr float kDeadZone = 2.6f;

constexpr float kOutlierResidual = 100.0f;
// The curvature is measured over this distance on either side.
constexpr float kProbeDistance = 100.0f;
constexpr int kMaxNewtonSteps = 20;
constexpr float kMaxStep = 20.0f;
constexpr double kConvergedStep = 0.003;

void ComputeResiduals(const float* luma, const float* chroma, const float* weights, float quant,
                      float base, size_t count, float* slopes, float* offsets) {
  constexpr float kColorScale = 1.0f / ChromaFromLumaMap::kDefaultColorFactor;
  for (size_t i = 0; i < count; i += kLanes) {
    // The weights of the lowest frequencies are 0, which takes them out of the fit.
    const Float4 weight = quant * Load(weights + i);
    const Float4 scaled_luma = Load(luma + i) * weight;
    Store(scaled_luma * kColorScale, slopes + i);
    // Adding 0 rules out negative zeros, so that a residual's sign bit says whether it is negative.
    Store(base * scaled_luma - Load(chroma + i) * weight + 0.0f, offsets + i);
  }
}

float FitLeastSquares(const float* slopes, const float* offsets, size_t count) {
  Float4 correlation = 0.0f;
  Float4 energy = 0.0f;
  for (size_t i = 0; i < count; i += kLanes) {
    correlation += Load(slopes + i) * Load(offsets + i);
    energy += Load(slopes + i) * Load(slopes + i);
  }
  return -SumLanes(correlation) /
         (SumLanes(energy) + static_cast<float>(count) * kFactorPenalty * 0.5f);
}

// The derivative of the robust cost at three factors. The outliers are those of the first: were
// they dropped at each factor anew, the curvature would come out too low and the steps overshoot.
std::array<float, 3> CflDerivatives(const float* slopes, const float* offsets, size_t count,
                                    const std::array<float, 3>& factors) {
  Float4 sums[3] = {0.0f, 0.0f, 0.0f};
  for (size_t i = 0; i < count; i += kLanes) {
    const Float4 slope = Load(slopes + i);
    const Float4 offset = Load(offsets + i);
    const Mask<float> is_inlier = Abs(slope * factors[0] + offset) < kOutlierResidual;
    const Float4 gain = ZeroUnless(is_inlier, 2.0f / 3 * slope);
    VORN_UNROLL
    for (size_t k = 0; k < 3; ++k) {
      const Float4 residual = slope * factors[k] + offset;
      sums[k] += gain * (residual + CopySign(1.0f, residual));
    }
  }
  std::array<float, 3> derivatives;
  for (size_t k = 0; k < 3; ++k) {
    derivatives[k] =
        2 * kFactorPenalty * static_cast<float>(count) * factors[k] + SumLanes(sums[k]);
  }
  return derivatives;
}

float FitRobustly(const float* slopes, const float* offsets, size_t count) {
  // Damps the steps where the cost is nearly straight.
  constexpr float kExtraCurvature = 0.85f;
  float factor = 0.0f;
  for (int i = 0; i < kMaxNewtonSteps; ++i) {
    const auto [here, above, below] = CflDerivatives(
        slopes, offsets, count, {factor, factor + kProbeDistance, factor - kProbeDistance});
    const float step = here / ((above - below) / (2 * kProbeDistance) + kExtraCurvature);
    factor -= std::clamp(step, -kMaxStep, kMaxStep);
    if (std::abs(step) < kConvergedStep) break;
  }
  return factor;
}

}  // namespace

void CflSamples::AddVarblock(const VarblockCoefficients& coefficients, TransformKind kind,
                             const DequantTables& tables, float quant) {
  const size_t size = CoefficientCount(kind);
  VORN_ASSERT(count_ + size <= kCoefficientsPerTile);
  const auto add_channel = [&](size_t c, float base, Residuals* residuals) {
    ComputeResiduals(coefficients.Channel(1), coefficients.Channel(c),
                     tables.InverseMatrix(kind, c), quant, base, size, residuals->slopes + count_,
                     residuals->offsets + count_);
  };
  add_channel(0, 0.0f, &x_);
  add_channel(2, ChromaFromLumaMap::kDefaultBaseB, &b_);
  count_ += size;
}

void CflSamples::StoreFactors(CflFit fit, size_t tile_x, size_t tile_y,
                              ChromaFromLumaMap* map) const {
  map->x_factors.Row(tile_y)[tile_x] = FindCflFactor(x_, fit);
  map->b_factors.Row(tile_y)[tile_x] = FindCflFactor(b_, fit);
}

int8_t CflSamples::FindCflFactor(const Residuals& residuals, CflFit fit) const {
  const float factor = fit == CflFit::kLeastSquares
                           ? FitLeastSquares(residuals.slopes, residuals.offsets, count_)
                           : FitRobustly(residuals.slopes, residuals.offsets, count_);
  return SaturatingCast<int8_t>(std::round(factor - std::clamp(factor, -kDeadZone, kDeadZone)));
}

}  // namespace vorn
