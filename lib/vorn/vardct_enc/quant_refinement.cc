/*
 * Improves a quantisation field by trial: the frame is coded with it and decoded, the result is
 * compared with a reference, and the values of each varblock are scaled by how far it missed its
 * goal. `RoundTripper` does the coding and decoding, and two loops drive it, one for the largest
 * sample error and one for the perceptual distance. Both share the frame state, whose quantiser
 * and raw field change with every trial. The transforms stay fixed throughout. Each loop ends by
 * installing its last field, so that the state agrees with the field the caller gets back.
 */
#include "vorn/vardct_enc/quant_refinement.h"

#include <algorithm>
#include <cmath>

#include "vorn/analysis/perceptual_comparator.h"
#include "vorn/base/plane_ops.h"
#include "vorn/encoder/state/modular_encoder_state.h"
#include "vorn/vardct_enc/frame_coefficients.h"
#include "vorn/vardct_enc/sixteenth_powers.h"
#include "vorn/vardct_enc/trial_decoder.h"

namespace vorn {
namespace {

// Applies to the perceptual loop only. Max-error mode runs at every tier.
constexpr SpeedTier kFastestRefinementTier = 2;
// Each round codes and decodes the whole frame.
constexpr int kMaxErrorRounds = 5;

// Codes the frame with one quantisation field after another.
class RoundTripper {
 public:
  // The header, the image, the state and the colour management interface are held by reference, so
  // they must outlive this object.
  RoundTripper(const FrameHeader& header, const FloatImage& xyb, float lf_quant,
               const TrialOptions& options, FrameEncoderState* state, const VornCmsInterface& cms,
               RunnerHandle runner)
      : header_(header),
        xyb_(xyb),
        lf_quant_(lf_quant),
        state_(*state),
        cms_(cms),
        runner_(runner),
        decoder_(header, options, state) {}

  // Turns the field into raw values in the state. This can change the global scale too, so code
  // that needs the scale has to read it afresh after each trial.
  Status Install(const AdaptiveQuantField& field) {
    return state_.quantizer.SetRawQuantField(lf_quant_, field, &state_.raw_quant_field);
  }

  ValueOrStatus<const ImageWithMetadata*> RoundTripFrame(const AdaptiveQuantField& field) {
    VORN_TRY(Install(field));
    // A new modular encoder for each trial keeps the streams of one trial from reaching the next.
    VORN_TRY_ASSIGN(
        ModularEncoderState modular,
        ModularEncoderState::Create(state_.memory, header_, state_.params, /*streaming=*/false));
    // Only the LF frames of the final encoding are written.
    const size_t num_aux_frames = state_.aux_frames.size();
    VORN_TRY(ComputeQuantizedCoefficients(header_, xyb_, Rect::Of(xyb_), cms_, runner_, &state_,
                                          &modular, nullptr));
    state_.aux_frames.resize(num_aux_frames);
    return decoder_.Decode(runner_);
  }

 private:
  const FrameHeader& header_;
  const FloatImage& xyb_;
  float lf_quant_;
  FrameEncoderState& state_;
  const VornCmsInterface& cms_;
  RunnerHandle runner_;
  TrialDecoder decoder_;
};

// Calls visit(blocks, pixels) for each varblock. A block has `block_dim` pixels of `image` on a
// side.
template <typename Image, typename Visitor>
void ForEachVarblockArea(const TransformKindMap& kinds, size_t block_dim, const Image& image,
                         const Visitor& visit) {
  // With a `block_dim` of 16, a varblock of 2 x 1 blocks at block (3, 1) covers the pixels from
  // (48, 16) on, 32 wide and 16 high. Blocks at the right and bottom may reach past the image, so
  // the pixels are clipped while the blocks are not.
  kinds.ForEachVarblock(Rect::Of(kinds), [&](size_t bx, size_t by, TransformKind kind) {
    const Rect blocks = {bx, by, CoveredBlocksX(kind), CoveredBlocksY(kind)};
    const Rect pixels = {bx * block_dim, by * block_dim, blocks.xsize * block_dim,
                         blocks.ysize * block_dim};
    visit(blocks, pixels.ClippedTo(image.xsize(), image.ysize()));
  });
}

template <typename Function>
void TransformRect(const Rect& rect, FloatPlane* plane, const Function& function) {
  // The function gets the old value and its position in the whole plane, not within the rectangle.
  for (size_t y = rect.y0; y < rect.y1(); ++y) {
    for (size_t x = rect.x0; x < rect.x1(); ++x) {
      plane->Row(y)[x] = function(plane->Row(y)[x], x, y);
    }
  }
}

// In units of each channel's allowance.
float LargestError(const FloatImage& original, const FloatImage& decoded, const Rect& pixels,
                   const std::array<float, 3>& allowances) {
  // Starting at 0 makes the result for an empty rectangle 0. The channels share one maximum, so
  // the one that uses most of its allowance decides.
  float largest = 0.0f;
  for (size_t c = 0; c < 3; ++c) {
    const float weight = 1.0f / allowances[c];
    for (size_t y = pixels.y0; y < pixels.y1(); ++y) {
      for (size_t x = pixels.x0; x < pixels.x1(); ++x) {
        largest =
            std::max(largest, std::abs(original.Row(c, y)[x] - decoded.Row(c, y)[x]) * weight);
      }
    }
  }
  return largest;
}

// Falls with the square root of the distance: 16 at distance 0.1, 8 at 0.4 and about 5.06 at 1.
float MaxErrorLfQuant(float distance) { return 16.0f * std::sqrt(0.1f / distance); }

// Steers the largest error of each varblock to between half of its allowance and all of it.
Status BoundLargestErrors(const FloatImage& xyb, const FrameEncoderState& state,
                          RoundTripper* coder, AdaptiveQuantField* field) {
  // Keeps the field finite through all rounds, whatever the samples.
  constexpr float kMaxFactor = 1e6f;
  // Even the largest factor in all five rounds multiplies a value by 1e30, while a float reaches
  // about 3.4e38.
  for (int round = 0; round < kMaxErrorRounds; ++round) {
    VORN_TRY_ASSIGN(const ImageWithMetadata* decoded, coder->RoundTripFrame(*field));
    const auto correct = [&](const Rect& blocks, const Rect& pixels) {
      const float error = LargestError(xyb, decoded->color, pixels, state.params.max_error);
      // An error of 0.25 halves the values and so coarsens the varblock, 0.7 leaves them alone,
      // and 3 triples them.
      const float factor = error < 0.5f ? 2.0f * error : std::clamp(error, 1.0f, kMaxFactor);
      TransformRect(blocks, field, [&](float quant, size_t, size_t) { return quant * factor; });
    };
    ForEachVarblockArea(state.transform_kinds, kBlockDim, decoded->color, correct);
  }
  // The correction of the last round has not been coded yet, so the state still holds the raw
  // field from before it.
  return coder->Install(*field);
}

// A 16-norm, so that the worst pixels dominate, with a margin.
float VarblockDistance(const FloatPlane& diffmap, const Rect& pixels) {
  // If one of 64 pixels is 2 and the others are 0, the mean of the powers is 65536 / 64 = 1024,
  // its 16th root about 1.54 and the result about 1.85. A plain mean would give 0.03. An area
  // without pixels counts as one, which avoids a division by zero.
  const float sum = SumOfSixteenthPowers(diffmap, pixels);
  const auto count = static_cast<double>(std::max<size_t>(pixels.xsize * pixels.ysize, 1));
  return static_cast<float>(std::pow(sum / count, 1.0 / 16) * 1.2f);
}

// Moves the field towards the target distance, within a range that raw values can span.
class FieldCorrector {
 public:
  FieldCorrector(const AdaptiveQuantField& initial, const FrameEncoderState& state)
      : initial_(initial), state_(state) {
    // Needs at least one block, and values above 0 for the ratio below.
    float lowest = initial.Row(0)[0];
    float highest = lowest;
    for (size_t y = 0; y < initial.ysize(); ++y) {
      const auto [low, high] =
          std::minmax_element(initial.Row(y), initial.Row(y) + initial.xsize());
      lowest = std::min(lowest, *low);
      highest = std::max(highest, *high);
    }
    // The bounds are 250 times apart, with more of the room below.
    const float room = std::sqrt(250.0f / (highest / lowest));
    const float asymmetry = std::min(room, 2.0f);
    lower_bound_ = lowest / (room * asymmetry);
    upper_bound_ = highest * (room / asymmetry);
  }

  // Takes back most of what blocks have lost.
  void PullTowardsInitial(AdaptiveQuantField* field) const {
    TransformRect(Rect::Of(*field), field, [&](float quant, size_t x, size_t y) {
      // If a block began at 1 and has dropped to 0.5, it goes back up to 0.8. One that has risen
      // to 2 would get 1.4, which is lower, so it keeps its 2.
      const double pulled = 0.6 * initial_.Row(y)[x] + 0.4 * quant;
      return pulled > quant ? Limit(static_cast<float>(pulled)) : quant;
    });
  }

  // Varblocks that are worse than the target get finer; those that are better get coarser, and only
  // gently, if `may_coarsen`.
  void Correct(const FloatPlane& diffmap, bool may_coarsen, AdaptiveQuantField* field) const {
    const auto correct = [&](const Rect& blocks, const Rect& pixels) {
      // A ratio of 1 means that the varblock is exactly at the target.
      const float ratio = VarblockDistance(diffmap, pixels) / state_.params.secondary_distance;
      TransformRect(blocks, field, [&](float quant, size_t, size_t) {
        if (ratio > 1.0f) return Limit(Raise(quant, ratio));
        // The second comparison matters only when the ratio is not a number; the value then stays
        // as it is, within the bounds. The power makes coarsening gentle: a ratio of 0.5 scales by
        // about 0.87.
        const bool coarsens = may_coarsen && ratio <= 1.0f;
        return Limit(coarsens ? static_cast<float>(quant * std::pow(double{ratio}, 0.2)) : quant);
      });
    };
    // The difference map has the size of the upsampled frame, so with a resampling of 2 a block
    // covers 16 pixels on a side.
    ForEachVarblockArea(state_.transform_kinds, kBlockDim * state_.params.resampling, diffmap,
                        correct);
  }

 private:
  float Limit(float quant) const { return std::min(std::max(quant, lower_bound_), upper_bound_); }

  // By one raw value at least.
  float Raise(float quant, float ratio) const {
    // With a scale of 0.1, 0.52 has the raw value 5. A ratio of 1.04 gives 0.541, which still
    // rounds to 5, so one step of the scale is added instead: 0.62 has the raw value 6.
    const float to_raw = state_.quantizer.inverse_global_scale();
    const float raised = quant * ratio;
    const bool is_lost = std::round(quant * to_raw) == std::round(raised * to_raw);
    return is_lost ? quant + state_.quantizer.scale() : raised;
  }

  const AdaptiveQuantField& initial_;
  const FrameEncoderState& state_;
  float lower_bound_;
  float upper_bound_;
};

PerceptualMetricParams MetricParamsFor(const ImageMetadata& metadata) {
  PerceptualMetricParams params;
  const ColorEncoding& encoding = metadata.color_encoding;
  // Other transfer functions keep the metric's default intensity.
  if (encoding.HasTransfer(TransferFunction::kPq) || encoding.HasTransfer(TransferFunction::kHlg)) {
    params.intensity_target = metadata.IntensityTarget();
  }
  return params;
}

Status EvenOutDistances(const FloatImage& linear, const FrameEncoderState& state,
                        const VornCmsInterface& cms, RoundTripper* coder, AdaptiveQuantField* field,
                        EncoderStatsRecord* stats) {
  PerceptualComparator comparator(MetricParamsFor(state.headers->metadata), cms);
  VORN_TRY(comparator.SetLinearReference(linear));
  // The corrector refers to this copy, as the field itself changes from round to round.
  VORN_TRY_ASSIGN(const AdaptiveQuantField initial, Clone(*field));
  const FieldCorrector corrector(initial, state);

  const int num_corrections = state.params.speed_tier == 1 ? 4 : 2;
  // With two corrections, rounds 0 and 1 change the field, and round 2 codes the result, counts
  // its comparison and returns.
  for (int round = 0;; ++round) {
    VORN_TRY_ASSIGN(const ImageWithMetadata* decoded, coder->RoundTripFrame(*field));
    FloatPlane diffmap;
    VORN_TRY(comparator.CompareImage(*decoded, &diffmap, nullptr));
    if (stats != nullptr) ++stats->metric_iterations;
    if (round == num_corrections) return coder->Install(*field);
    // Done before the second correction, so that a block coarsened too far in round 0 recovers
    // most of its loss. From round 2 on, values only rise, apart from the upper bound.
    if (round == 1) corrector.PullTowardsInitial(field);
    corrector.Correct(diffmap, /*may_coarsen=*/round < 2, field);
  }
}

// Resampling alone takes a frame further from its original than a short distance allows, and input
// that came downsampled has no original of the decoded size.
bool RefinesPerceptually(const EncodingParams& params) {
  if (params.speed_tier > kFastestRefinementTier) return false;
  // With a resampling of 2, the distance has to be above 8.
  return params.resampling == 1 ||
         (!params.already_downsampled &&
          params.secondary_distance > 4.0f * static_cast<float>(params.resampling));
}

}  // namespace

Status RefineQuantField(const FrameHeader& header, const FloatImage* linear, const FloatImage& xyb,
                        AdaptiveQuantField* field, FrameEncoderState* state,
                        const VornCmsInterface& cms, RunnerHandle runner,
                        EncoderStatsRecord* stats) {
  const EncodingParams& params = state->params;
  const bool bounds_errors = params.max_error_mode;
  // Returning here leaves both the field and the state as they were.
  if (!bounds_errors && (linear == nullptr || !RefinesPerceptually(params))) return Status::Ok();
  VORN_TRY(AdjustQuantFieldToVarblocks(state->transform_kinds, Rect::Of(*field),
                                       params.secondary_distance, field));

  const float lf_quant = (bounds_errors ? MaxErrorLfQuant : InitialLfQuant)(params.distance);
  TrialOptions options;
  // Max-error mode compares samples in XYB, the space of its reference, so there the decoded frame
  // has to stay in it.
  options.undoes_color_transform = !bounds_errors;
  RoundTripper coder(header, xyb, lf_quant, options, state, cms, runner);
  return bounds_errors ? BoundLargestErrors(xyb, *state, &coder, field)
                       : EvenOutDistances(*linear, *state, cms, &coder, field, stats);
}

}  // namespace vorn
