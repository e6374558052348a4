/*
 * Picks the quantisation value for one channel of a varblock, rounds its HF coefficients to
 * integers, and rebuilds luma from them. AdjustBlockQuant measures once, through Survey, what a
 * given value would do; the steps that raise or lower the value all work from that single survey.
 * It returns the new value and also changes the caller's dead zones, so the two should be handed
 * to DeadZoneQuantizeBlock together. Rows of coefficients run along the longer side of the
 * varblock throughout.
 */
#include "vorn/vardct_enc/block_quantization.h"

#include <algorithm>
#include <cmath>

#include "vorn/base/integer_math.h"
#include "vorn/base/simd.h"
#include "vorn/frame/vardct/quant_bias.h"
#include "vorn/headers/transform_data.h"

namespace vorn {
namespace {

// Channels are numbered in the order X, Y, B.
constexpr size_t kLuma = 1;

// Adjustments raise a value at most to this, and never leave it below the minimum.
constexpr int32_t kMaxRaisedQuant = 255;
constexpr int32_t kMinAdjustedQuant = 4;

// What quantisation makes of a channel. All in steps.
struct QuantizationSurvey {
  float TotalMagnitude() const {
    return magnitudes[0] + magnitudes[1] + magnitudes[2] + magnitudes[3];
  }

  // The distance between exact and rounded magnitudes, summed over the whole varblock.
  float total_error = 0.0f;
  // Of the coefficients that survive among the highest frequencies.
  float corner_magnitude = 0.0f;
  // Per quadrant: the sum of what survives, and the largest coefficient that does not.
  std::array<float, 4> magnitudes{};
  std::array<float, 4> largest_zeroed{};
};

// The first column of a row that counts as the highest frequencies: the last eighth in both
// directions, and the outer edges of the last quadrant.
size_t FirstCornerColumn(size_t row, size_t rows, size_t columns) {
  // Returning `columns` means that the row has no such column. An 8x8 block gives 7 for rows 4 to
  // 6 and 4 for row 7; a 16x16 one gives 15 for rows 8 to 13, 14 for row 14 and 8 for row 15.
  if (row < rows / 2) return columns;
  if (row == rows - 1) return columns / 2;
  return row >= rows - rows / 8 ? columns - columns / 8 : columns - 1;
}

// The weights of the lowest frequencies are 0, so those add nothing.
QuantizationSurvey Survey(const ChannelQuantizer& channel, const float* coefficients, int32_t quant,
                          const DeadZones& dead_zones) {
  const size_t rows = ShortSideBlocks(channel.kind) * kBlockDim;
  const size_t columns = LongSideBlocks(channel.kind) * kBlockDim;
  const float* weights = channel.quantizer.tables().InverseMatrix(channel.kind, channel.channel);
  const float scale = channel.quantizer.scale() * static_cast<float>(quant);

  QuantizationSurvey survey;
  Float4 magnitudes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  Float4 largest_zeroed[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (size_t row = 0; row < rows; ++row, coefficients += columns, weights += columns) {
    const size_t corner = FirstCornerColumn(row, rows, columns);
    for (size_t x = 0; x < columns; x += kLanes) {
      // Half a row is a multiple of the vector length, so all lanes of a vector share one
      // quadrant.
      const size_t quadrant = 2 * size_t{row >= rows / 2} + (x >= columns / 2);
      const Float4 exact =
          Abs(Load(coefficients + x) * (scale * Load(weights + x) * channel.matrix_factor));
      // A coefficient is zeroed if it lies under its dead zone, or passes it but rounds to 0. With
      // a zone of 0.58, 0.55 becomes 0 and adds 0.55 to the error, while 0.6 becomes 1 and adds
      // 0.4.
      const Float4 rounded = ZeroIf(exact < dead_zones[quadrant], Round(exact));
      const Mask<float> is_zeroed = rounded == 0.0f;
      magnitudes[quadrant] += rounded;
      largest_zeroed[quadrant] = AtLeast(ZeroUnless(is_zeroed, exact), largest_zeroed[quadrant]);
      VORN_UNROLL
      for (const float error : ToLanes(Abs(exact - rounded))) survey.total_error += error;
      if (x + kLanes <= corner || AllTrue(is_zeroed)) continue;
      const auto survivors = ToLanes(ZeroIf(is_zeroed, exact));
      // Starts at the first lane inside the corner: lane 3 for corner 7 and x 4, lane 0 once x has
      // reached the corner. The sum takes exact magnitudes, not rounded ones.
      for (size_t i = corner - std::min(corner, x); i < kLanes; ++i) {
        survey.corner_magnitude += survivors[i];
      }
    }
  }
  for (size_t quadrant = 0; quadrant < 4; ++quadrant) {
    const auto lanes = ToLanes(largest_zeroed[quadrant]);
    survey.largest_zeroed[quadrant] = *std::max_element(lanes.begin(), lanes.end());
    survey.magnitudes[quadrant] = SumLanes(magnitudes[quadrant]);
  }
  return survey;
}

// In a nearly empty varblock, rescues the strongest coefficient of a quadrant that only just lost
// them all.
int32_t RescueFaintDetail(const QuantizationSurvey& survey, int32_t quant, DeadZones* dead_zones) {
  const auto is_near_miss = [&](size_t quadrant) {
    return survey.magnitudes[quadrant] == 0.0f && survey.largest_zeroed[quadrant] > 0.46;
  };
  const int32_t raised = quant + (is_near_miss(1) || is_near_miss(2) || is_near_miss(3));
  // Exact magnitudes grow in proportion to the quantisation value, so the zone has to be scaled to
  // the raised one. With 0.5 measured at 4 and a raise to 5, the coefficient becomes 0.625 and the
  // zone ends just below that, which lets it pass.
  const auto just_below = [&](float magnitude) {
    return static_cast<float>(magnitude * 0.9999 * raised / quant);
  };
  const std::array<float, 4>& largest = survey.largest_zeroed;
  // The first case that applies is the only one to change zones, and the highest frequencies come
  // first. A near miss in quadrant 0 moves its zone but does not raise the value.
  if (is_near_miss(3)) {
    (*dead_zones)[3] = just_below(largest[3]);
  } else if (is_near_miss(1) || is_near_miss(2)) {
    (*dead_zones)[1] = (*dead_zones)[2] = just_below(std::max(largest[1], largest[2]));
  } else if (is_near_miss(0)) {
    (*dead_zones)[0] = just_below(largest[0]);
  }
  return raised;
}

// A pattern that consists mostly of the highest frequencies looks wrong when it is coarse.
int32_t RaiseForCornerPattern(const QuantizationSurvey& survey, size_t channel, int32_t quant) {
  constexpr float kCornerWeights[3] = {70.0f, 30.0f, 60.0f};
  const float corner = survey.corner_magnitude * kCornerWeights[channel];
  // The 1 keeps the divisor positive and stops an empty block from qualifying. For luma, a corner
  // of 3 weighs 90; with a total magnitude of 44 the divisor is 45, and a value of 10 becomes 12.
  const float total = survey.TotalMagnitude() + 1.0f;
  if (!(corner >= total)) return quant;
  return std::min(kMaxRaisedQuant,
                  SaturatingCast<int32_t>(corner / total + static_cast<float>(quant)));
}

// How much error a large varblock may have: so much per coefficient, and per step that it keeps.
struct ErrorAllowance {
  double per_coefficient[3];
  double per_magnitude[3];
};

const ErrorAllowance& ErrorAllowanceOf(TransformKind kind) {
  static constexpr ErrorAllowance k16x16 = {
      {0.22080615753848404, 0.4579747982426201, 0.29859235095977965},
      {0.27450281941822197, 1.1255766549984996, 0.9895045913412839}};
  static constexpr ErrorAllowance k16x32 = {
      {0.7010948651028683, 0.1618528130551264, 0.14387691730035473},
      {0.4652168675598285, 0.4094580798345582, 0.36581899811751367}};
  static constexpr ErrorAllowance k32x32 = {
      {0.11498596445621864, 0.44656840441027695, 0.10587658215149048},
      {0.28034972424715715, 0.9182653201929738, 1.5581531543057416}};
  static constexpr ErrorAllowance kOthers = {
      {0.46849665264409396, 0.41239077937781954, 0.08866740776718544},
      {0.2687311811403373, 0.6886371239039248, 1.2082185408666786}};
  if (kind == TransformKind::kDct16x16) return k16x16;
  if (kind == TransformKind::kDct32x16 || kind == TransformKind::kDct16x32) return k16x32;
  return kind == TransformKind::kDct32x32 ? k32x32 : kOthers;
}

int32_t RaiseForError(const QuantizationSurvey& survey, TransformKind kind, size_t channel,
                      int32_t quant) {
  if (kind == TransformKind::kDct8x8) {
    // Flat blocks show their edges.
    return survey.TotalMagnitude() < 11.0f ? std::min(kMaxRaisedQuant, quant + 1) : quant;
  }
  // Scales error and magnitude alike, so it matters only against the fixed allowance per
  // coefficient.
  constexpr double kScale = 2.294270834328472;
  const ErrorAllowance& allowance = ErrorAllowanceOf(kind);
  const double allowed =
      allowance.per_magnitude[channel] * static_cast<float>(survey.TotalMagnitude() * kScale) +
      allowance.per_coefficient[channel] * static_cast<double>(CoefficientCount(kind));
  const auto error = static_cast<float>(survey.total_error * kScale);
  if (!(allowed < error)) return quant;
  // The ratio exceeds 1 here, so the value rises by 1 or 2 unless it meets the limit: 1.5 times
  // the allowance adds 1, and 2.7 times adds 2.
  return std::min(kMaxRaisedQuant, quant + std::min(2, SaturatingCast<int32_t>(error / allowed)));
}

// The magnitude per block that survives in the calmest quadrant, up to 15.
int32_t Busyness(const QuantizationSurvey& survey, TransformKind kind) {
  const auto blocks = static_cast<int64_t>(CoveredBlocks(kind));
  int64_t busyness = 15;
  // Rounds to the nearest whole magnitude per block. For a 16x16 DCT with quadrants of 40, 22, 18
  // and 9, the last decides: (9 + 2) >> 2 is 2. A single empty quadrant brings the result to 0.
  for (const float magnitude : survey.magnitudes) {
    busyness = std::min(
        busyness, (SaturatingCast<int32_t>(magnitude) + blocks / 2) >> Log2CoveredBlocks(kind));
  }
  return static_cast<int32_t>(busyness);
}

// `narrowest` bounds the result, so a zone that starts below it comes out at `narrowest`.
void NarrowDeadZones(float amount, float narrowest, DeadZones* dead_zones) {
  for (float& zone : *dead_zones) zone = std::max(narrowest, zone - amount);
}

}  // namespace

// The zones are a copy, so narrowing them for large chroma varblocks does not reach the caller. At
// four blocks a zone of 0.58 shrinks to about 0.55. Luma zones are applied as passed in, even
// those under 0.5 that AdjustBlockQuant may have set.
void ChannelQuantizer::DeadZoneQuantizeBlock(const float* coefficients, int32_t quant,
                                             DeadZones dead_zones, int32_t* quantized) const {
  const size_t rows = ShortSideBlocks(kind) * kBlockDim;
  const size_t half_row = LongSideBlocks(kind) * kBlockDim / 2;
  if (channel != kLuma && CoveredBlocks(kind) >= 4) {
    NarrowDeadZones(0.00744f * static_cast<float>(CoveredBlocks(kind)), 0.5f, &dead_zones);
  }
  const float* weights = quantizer.tables().InverseMatrix(kind, channel);
  const Float4 scale = quantizer.scale() * static_cast<float>(quant) * matrix_factor;
  const auto quantize = [&](size_t i, Float4 dead_zone) VORN_INLINE_LAMBDA {
    const Float4 exact = Load(weights + i) * scale * Load(coefficients + i);
    Store(RoundToInt(ZeroUnless(Abs(exact) >= dead_zone, exact)), quantized + i);
  };
  // Each pass covers the upper or lower half of the rows, with one zone for the left half of a row
  // and one for the right.
  for (size_t half = 0; half < 2; ++half) {
    const Float4 left = dead_zones[2 * half];
    const Float4 right = dead_zones[2 * half + 1];
    for (size_t row = half * rows / 2; row < (half + 1) * rows / 2; ++row) {
      for (size_t x = 0; x < half_row; x += kLanes) {
        quantize(2 * row * half_row + x, left);
        quantize((2 * row + 1) * half_row + x, right);
      }
    }
  }
}

int32_t ChannelQuantizer::AdjustBlockQuant(const float* coefficients, int32_t quant,
                                           DeadZones* dead_zones) const {
  if (!IsPlainDct(kind)) return quant;
  const auto blocks = static_cast<float>(CoveredBlocks(kind));
  // The zones must be narrowed before the survey, which counts survivors by them. Four blocks take
  // off 0.012; from 27 blocks on the cap of 0.08 applies.
  if (blocks > 1.0f) NarrowDeadZones(std::min(0.003f * blocks, 0.08f), 0.54f, dead_zones);

  const QuantizationSurvey survey = Survey(*this, coefficients, quant, *dead_zones);
  // Magnitudes are whole numbers, so a single block qualifies only when nothing survives, and one
  // of 64 blocks with a total of at most 7.
  if (channel == kLuma && 8.0f * survey.TotalMagnitude() < blocks) {
    quant = RescueFaintDetail(survey, quant, dead_zones);
  }
  // The raises add up, but both judge the survey made at the original value.
  quant = RaiseForCornerPattern(survey, channel, quant);
  quant = RaiseForError(survey, kind, channel, quant);

  const int32_t busyness = Busyness(survey, kind);
  if (channel == kLuma) {
    // Adds up to 0.15, and leaves the zone of the lowest frequencies as it is.
    for (size_t i = 1; i < 4; ++i) (*dead_zones)[i] += static_cast<float>(busyness) * 0.01f;
  }
  // Busyness takes away at most about half: 20 with busyness 3 gives 17, but 10 with busyness 15
  // gives 5.
  return std::clamp(std::max(quant - busyness, quant / 2), kMinAdjustedQuant,
                    Quantizer::kMaxRawQuant);
}

void ChannelQuantizer::DequantizeLuma(const int32_t* quantized, int32_t quant,
                                      float* coefficients) const {
  const float* steps = quantizer.tables().Matrix(kind, kLuma);
  // `quant` must be the value that the block was quantised with, and not 0, as it is the divisor.
  // `channel` and `matrix_factor` play no part here.
  const Float4 scale = quantizer.inverse_global_scale() / static_cast<float>(quant);
  for (size_t i = 0; i < CoefficientCount(kind); i += kLanes) {
    const Float4 value =
        AdjustQuantBias(Load(quantized + i), kDefaultQuantBiases[kLuma], kDefaultQuantBiases[3]);
    Store(value * Load(steps + i) * scale, coefficients + i);
  }
}

}  // namespace vorn
