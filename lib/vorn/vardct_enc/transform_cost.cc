/*
 * Prices one varblock under one transform kind, as weighted bits plus weighted visible error.
 * EstimateTransformCost transforms the pixels into the scratch, then quantises each channel with a
 * single value from QuantNorm. The rounding errors go back through the inverse transform, so that
 * MaskedErrorSum can weigh them pixel by pixel. The model keeps references to the quantisation
 * field, mask and tables, so a cost reflects their contents at the time of the call.
 */
#include "vorn/vardct_enc/transform_cost.h"

#include <algorithm>
#include <cmath>

#include "vorn/base/fast_math.h"
#include "vorn/base/integer_math.h"
#include "vorn/base/simd.h"
#include "vorn/vardct_enc/sixteenth_powers.h"

namespace vorn {
namespace {

// For sums of eighth powers of errors in X, Y and B.
constexpr float kChannelLossWeights[3] = {117165938.10022649f, 1.0584077835083008f,
                                          1.2667700813876164f};

struct QuantizedSize {
  float sum_of_roots;
  uint32_t num_non_zeros;
};

// Quantises what the luma does not predict of one channel, and keeps the rounding errors.
QuantizedSize QuantizeResidual(const float* coefficients, const float* luma, float luma_factor,
                               const float* weights, const float* steps, float quant, size_t count,
                               float* VORN_RESTRICT errors) {
  Float4 sum_of_roots = 0.0f;
  Int4 minus_zeros = 0;
  for (size_t i = 0; i < count; i += kLanes) {
    const Float4 residual = Load(coefficients + i) - Load(luma + i) * luma_factor;
    const Float4 scaled = residual * (Load(weights + i) * quant);
    const Float4 rounded = Round(scaled);
    // The errors stay scaled by `quant`, as only the matrix weight is undone here;
    // EstimateTransformCost divides by `quant` once at the end.
    Store(Load(steps + i) * (scaled - rounded), errors + i);
    sum_of_roots += Sqrt(Abs(rounded));
    // A true comparison is all ones, or -1 as an integer, so adding this sum to the count leaves
    // the non-zeros: 64 coefficients with 60 zeros give 64 - 60 = 4.
    minus_zeros += As<int32_t>(FromMask(rounded == 0.0f));
  }
  return {SumLanes(sum_of_roots), static_cast<uint32_t>(count) + SumLanes(minus_zeros)};
}

// What coding the number of non-zero coefficients takes.
float NonZeroCountBits(uint32_t count) {
  const uint32_t bits = CeilLog2(count + 1) + 1;
  return static_cast<float>(CeilLog2(bits + 17) + bits);
}

VORN_INLINE Float4 EighthPower(Float4 v) {
  // Subnormal results are slow on x86, and ARMv7 takes them for zero anyway.
  constexpr float kSmallestSquare = 3.3e-10f;
  // A square at the limit has a fourth power of about 1.19e-38, just above the smallest normal
  // float, so nothing that passes here turns subnormal below.
  const Float4 square = ZeroIf(v * v < kSmallestSquare, v * v);
  const Float4 fourth = square * square;
  return fourth * fourth;
}

}  // namespace

TransformCostModel::TransformCostModel(float distance, const XybRegion& region,
                                       const AdaptiveQuantField& quant_field,
                                       const PixelMaskField& pixel_mask,
                                       const DequantTables& tables)
    : region_(region), quant_field_(quant_field), pixel_mask_(pixel_mask), tables_(tables) {
  const float relative_distance = (distance + 0.13731743f) / 1.1373174f;
  loss_weight_ = 1.2f * std::pow(relative_distance, 0.33677807f);
  cost_offset_ = 10.833273f * std::pow(relative_distance, 0.3670294f);
  zero_count_multiplier_ = 9.3089056f * std::pow(relative_distance, 0.5099093f);
}

float TransformCostModel::EstimateTransformCost(TransformKind kind, float rate_multiplier,
                                                size_t bx, size_t by, const ChromaFactors& chroma,
                                                VarblockCoefficients* scratch) const {
  // Must come before the pointers are taken: it sets the size by which the scratch is packed, and
  // so where Channel and Spare point. It also overwrites Spare(0).
  scratch->Transform(region_, bx, by, kind);
  const size_t count = CoefficientCount(kind);
  const float quant = QuantNorm(kind, bx, by);
  float* const coefficient_errors = scratch->Spare(0);
  float* const pixel_errors = scratch->Spare(1);

  float rate = 0.0f;
  float loss = 0.0f;
  for (size_t c = 0; c < 3; ++c) {
    const QuantizedSize size = QuantizeResidual(
        scratch->Channel(c), scratch->Channel(1), chroma[c], tables_.InverseMatrix(kind, c),
        tables_.Matrix(kind, c), quant, count, coefficient_errors);
    rate += cost_offset_ * size.sum_of_roots;
    rate += zero_count_multiplier_ * NonZeroCountBits(size.num_non_zeros);

    InverseTransformBlock(kind, coefficient_errors, pixel_errors, CoveredBlocksX(kind) * kBlockDim,
                          scratch->Spare(2));
    // The weights apply to eighth powers: 117165938 is 10.2 to the eighth, so an X error counts as
    // if it were 10.2 times as large.
    loss += kChannelLossWeights[c] * MaskedErrorSum(kind, bx, by, pixel_errors);
  }
  const auto num_pixels = static_cast<double>(count);
  // The eighth root of the mean lets the largest errors dominate. A uniform weighted error e over
  // n pixels sums to n * e^8 and comes out as e * n / quant.
  const double visible_error = std::pow(loss / num_pixels, 0.125) * num_pixels / quant;
  return rate * rate_multiplier + loss_weight_ * static_cast<float>(visible_error);
}

// One quantisation value for the whole varblock, close to that of its most demanding block.
float TransformCostModel::QuantNorm(TransformKind kind, size_t bx, size_t by) const {
  const Rect covered = {bx, by, CoveredBlocksX(kind), CoveredBlocksY(kind)};
  if (CoveredBlocks(kind) <= 2) {
    return std::max(quant_field_.Row(by)[bx], quant_field_.Row(covered.y1() - 1)[covered.x1() - 1]);
  }
  // The sixteenth-power mean leans towards the maximum: for four blocks with values 2, 1, 1 and 1
  // it is (65539 / 4)^(1/16), about 1.83, where the plain mean is 1.25.
  const float sum = SumOfSixteenthPowers(quant_field_, covered);
  return FastPow(sum / static_cast<float>(CoveredBlocks(kind)), 1.0f / 16);
}

float TransformCostModel::MaskedErrorSum(TransformKind kind, size_t bx, size_t by,
                                         const float* errors) const {
  const size_t xsize = CoveredBlocksX(kind) * kBlockDim;
  const size_t ysize = CoveredBlocksY(kind) * kBlockDim;
  // The varblock must start inside the mask, or this unsigned difference wraps. `errors` is packed
  // to the varblock's width while the mask has its own stride, so the two pointers advance
  // differently.
  const size_t masked_xsize = std::min(xsize, pixel_mask_.xsize() - bx * kBlockDim);
  const float* mask = pixel_mask_.Row(by * kBlockDim) + bx * kBlockDim;
  Float4 sum = 0.0f;
  for (size_t y = 0; y < ysize; ++y, mask += pixel_mask_.stride(), errors += xsize) {
    for (size_t x = 0; x + kLanes <= masked_xsize; x += kLanes) {
      sum += EighthPower(Load(mask + x) * Load(errors + x));
    }
  }
  return SumLanes(sum);
}

}  // namespace vorn
