/*
 * Turns the LF samples of one group into integer channels for Modular coding. QuantizeLfGroup
 * chooses the step size, subtracts the part of X and B that Y predicts, and passes each channel to
 * FillChannel as a function from a position to a value in steps. FillChannel rounds to the nearest
 * integer or, through RoundTowards, to a value near what a predictor expects. Y has to be complete
 * before the others, since their prediction reads its quantised values.
 */
#include "vorn/encoder/state/lf_quantization.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "vorn/base/integer_math.h"
#include "vorn/frame/vardct/channel_order.h"
#include "vorn/frame/vardct/lf_dequantization.h"
#include "vorn/modular/row_prediction.h"

namespace vorn {
namespace {

int32_t RoundHalfAway(float value) { return SaturatingCast<int32_t>(std::round(value)); }

// Small residuals become 0, and large ones only keep the precision of whole steps.
int32_t RoundTowards(int64_t prediction, float value) {
  constexpr float kDeadZone = 0.62f;

  const float residual = value - static_cast<float>(prediction);
  // With a prediction of 10, a value of 10.6 is inside the dead zone and stays 10, while 10.7
  // becomes 11. A value of 15.2 leaves a residual of 5.2, which first rounds to 5 and then to 2 *
  // 3 = 6, giving 16. Residuals thus end up as 0, 1, 2 or a larger even number, of either sign.
  int64_t rounded = std::abs(residual) < kDeadZone ? 0 : RoundHalfAway(residual);
  if (std::abs(rounded) > 2) rounded = int64_t{2} * RoundHalfAway(residual * 0.5f);
  return static_cast<int32_t>(prediction + rounded);
}

// `value_at(x, y)` is the sample in quantisation steps.
template <typename ValueAt>
Status FillChannel(const VornMemoryManager* memory, LfRounding rounding, const ValueAt& value_at,
                   ModularChannel& channel) {
  WeightedPredictorState weighted;
  if (rounding == LfRounding::kTowardsWeighted) {
    VORN_TRY_ASSIGN(weighted, WeightedPredictorState::Create(memory, {}, channel.width));
  }
  for (size_t y = 0; y < channel.height; ++y) {
    int32_t* const row = channel.Row(y);
    // Writes the sample before the next one is predicted and returns what was stored, so that
    // prediction works from quantised values and not from the exact ones.
    const auto store = [&](size_t x, int64_t prediction) {
      return row[x] = RoundTowards(prediction, value_at(x, y));
    };
    switch (rounding) {
      case LfRounding::kNearest:
        for (size_t x = 0; x < channel.width; ++x) row[x] = RoundHalfAway(value_at(x, y));
        break;
      case LfRounding::kTowardsWeighted:
        PredictRow<true>(channel, y, &weighted,
                         [&](size_t x, const Neighbours&, const WeightedPrediction& prediction) {
                           return store(x, prediction.value);
                         });
        break;
      case LfRounding::kTowardsGradient:
        PredictGradientRow(channel, y, [&](size_t x, int32_t prediction, int32_t /*gradient*/) {
          return store(x, prediction);
        });
        break;
    }
  }
  return Status::Ok();
}

}  // namespace

ValueOrStatus<ModularImage> QuantizeLfGroup(const FloatImage& lf, const Rect& blocks,
                                            const ChromaSubsampling& subsampling,
                                            LfRounding rounding, const SharedFrameState& frame) {
  const bool is_uniform = IsChromaSubsamplingUniform(subsampling);
  VORN_REQUIRE(is_uniform || rounding == LfRounding::kNearest);
  // The predictor modes halve the step, which doubles the integers. An even residual in
  // RoundTowards is then a number of whole steps.
  const float precision = rounding == LfRounding::kNearest ? 1.0f : 2.0f;
  const float luma_step = frame.quantizer.lf_multipliers()[1] / precision;
  const float luma_shares[3] = {frame.chroma_from_luma.LfXFactor(), 0.0f,
                                frame.chroma_from_luma.LfBFactor()};

  ModularImage image(frame.memory, blocks.xsize, blocks.ysize);
  for (const size_t c : kChannelCodingOrder) {
    const Rect rect = ChannelBlockRect(blocks, subsampling, c);
    const float scale = frame.quantizer.lf_inverse_multipliers()[c] * precision;
    // Looked up afresh for each channel, because the push_back below may move the channels. For Y
    // itself the list is still empty, and the test of `c` comes first so that it is not indexed.
    const ModularChannel* const luma = is_uniform && c != 1 ? &image.channels[0] : nullptr;
    const auto value_at = [&](size_t x, size_t y) {
      // The prediction starts from Y as quantised, so the rounding error of Y is taken into
      // account in X and B. With a `luma_step` of 0.25, a stored Y of 12 stands for 3.0, and a
      // share of 0.5 takes 1.5 off the chroma sample.
      const float predicted =
          luma ? luma_shares[c] * static_cast<float>(luma->Row(y)[x]) * luma_step : 0.0f;
      return (rect.Row(lf[c], y)[x] - predicted) * scale;
    };
    VORN_TRY_ASSIGN(ModularChannel channel,
                    CreateModularChannel(frame.memory, rect.xsize, rect.ysize));
    VORN_TRY(FillChannel(frame.memory, rounding, value_at, channel));
    image.channels.push_back(std::move(channel));
  }
  return image;
}

}  // namespace vorn
