/*
 * For each varblock of a group, takes the LF values from the transformed channels, quantises luma,
 * and then quantises what is left of the two chroma channels once the prediction from luma is
 * removed. Luma goes first because chroma must be predicted from its dequantised values, the only
 * ones a decoder has. One GroupQuantizer serves one group: its offset moves through the group's
 * rows of the coefficient images in the order in which varblocks are visited, and all channels and
 * passes share it.
 */
#include "vorn/vardct_enc/group_coefficients.h"

#include <algorithm>
#include <utility>

#include "vorn/base/simd.h"
#include "vorn/vardct_enc/block_quantization.h"

namespace vorn {
namespace {

constexpr SpeedTier kFastestQuantAdjustmentTier = 5;

constexpr DeadZones kChromaDeadZones = {0.58f, 0.62f, 0.62f, 0.62f};
constexpr DeadZones kFixedLumaDeadZones = {0.56f, 0.62f, 0.62f, 0.62f};
// Where the adjustment starts from.
constexpr DeadZones kAdjustedDeadZones = {0.58f, 0.64f, 0.64f, 0.64f};

// Works in whole vectors, so a count that is not a multiple of kLanes would touch values past the
// end.
void SubtractPrediction(const float* luma, float factor, size_t count, float* chroma) {
  for (size_t i = 0; i < count; i += kLanes) {
    Store(Load(chroma + i) - factor * Load(luma + i), chroma + i);
  }
}

class GroupQuantizer {
 public:
  GroupQuantizer(size_t group, const XybRegion& region, GroupScratch* scratch,
                 FrameEncoderState* state, FloatImage* lf)
      : group_(group), region_(region), scratch_(*scratch), state_(*state), lf_(*lf) {}

  void AddVarblock(size_t bx, size_t by, TransformKind kind) {
    VarblockCoefficients& coefficients = scratch_.coefficients;
    coefficients.Transform(region_, bx, by, kind);
    // Must come before QuantizeLumaRoundTrip overwrites luma and before the prediction is taken
    // out of chroma.
    for (size_t c = 0; c < 3; ++c) {
      ExtractLfValues(kind, coefficients.Channel(c), lf_.Row(c, by) + bx, lf_.stride());
    }

    int32_t& quant = state_.raw_quant_field.Row(by)[bx];
    QuantizeLumaRoundTrip(kind, &quant);
    // The decoded luma has no lowest frequencies, so those of the chroma stay as they are.
    const ChromaFactors factors = ChromaFactorsAt(state_.chroma_from_luma, bx, by);
    for (const size_t c : {0, 2}) {
      // If luma 10.3 decodes as 10 and the factor is 0.5, a chroma value of 6 leaves 1.0, not
      // 0.85.
      SubtractPrediction(coefficients.Channel(1), factors[c], CoefficientCount(kind),
                         coefficients.Channel(c));
      QuantizeIntoPasses(QuantizerOf(kind, c), quant, kChromaDeadZones);
    }
    offset_ += CoefficientCount(kind);
  }

 private:
  ChannelQuantizer QuantizerOf(TransformKind kind, size_t c) const {
    const float factor = c == 0 ? state_.x_matrix_factor : c == 2 ? state_.b_matrix_factor : 1.0f;
    return {state_.quantizer, kind, c, factor};
  }

  // Settles the quantisation value, and replaces the luma by what a decoder will predict from.
  void QuantizeLumaRoundTrip(TransformKind kind, int32_t* quant) {
    DeadZones dead_zones = kFixedLumaDeadZones;
    if (state_.params.speed_tier <= kFastestQuantAdjustmentTier) {
      // Each channel starts from the same initial value and the highest answer wins, so 5 with
      // answers of 5, 6 and 4 becomes 6. Zeroing first lets the result fall below the initial
      // value.
      const int32_t initial = std::exchange(*quant, 0);
      for (size_t c = 0; c < 3; ++c) {
        DeadZones adjusted = kAdjustedDeadZones;
        const float* coefficients = scratch_.coefficients.Channel(c);
        *quant = std::max(*quant,
                          QuantizerOf(kind, c).AdjustBlockQuant(coefficients, initial, &adjusted));
        // Chroma keeps its fixed dead zones; only the adjusted ones of luma are used.
        if (c == 1) dead_zones = adjusted;
      }
    }
    const ChannelQuantizer luma = QuantizerOf(kind, 1);
    // Must be read at once: with several passes it points to the scratch that the next channel
    // overwrites.
    const int32_t* quantized = QuantizeIntoPasses(luma, *quant, dead_zones);
    luma.DequantizeLuma(quantized, *quant, scratch_.coefficients.Channel(1));
  }

  // Returns the sum of the passes.
  const int32_t* QuantizeIntoPasses(const ChannelQuantizer& quantizer, int32_t quant,
                                    const DeadZones& dead_zones) {
    const size_t num_passes = state_.pass_coefficients.size();
    int32_t* outputs[kMaxNumPasses];
    for (size_t pass = 0; pass < num_passes; ++pass) {
      outputs[pass] = state_.pass_coefficients[pass].Row(quantizer.channel, group_) + offset_;
    }
    // A single pass is quantised in place; several need the whole values first, to split them.
    int32_t* const quantized = num_passes == 1 ? outputs[0] : scratch_.quantized;
    quantizer.DeadZoneQuantizeBlock(scratch_.coefficients.Channel(quantizer.channel), quant,
                                    dead_zones, quantized);
    if (num_passes > 1) state_.passes.SplitCoefficients(quantized, quantizer.kind, outputs);
    return quantized;
  }

  size_t group_;
  const XybRegion& region_;
  GroupScratch& scratch_;
  FrameEncoderState& state_;
  FloatImage& lf_;
  // Of the next varblock, in the group's rows of the coefficient images.
  size_t offset_ = 0;
};

}  // namespace

void ComputeGroupCoefficients(size_t group, const XybRegion& region, GroupScratch* scratch,
                              FrameEncoderState* state, FloatImage* lf) {
  GroupQuantizer quantizer(group, region, scratch, state, lf);
  state->transform_kinds.ForEachVarblock(
      state->sizes.GroupBlockRect(group),
      [&](size_t bx, size_t by, TransformKind kind) { quantizer.AddVarblock(bx, by, kind); });
}

}  // namespace vorn
