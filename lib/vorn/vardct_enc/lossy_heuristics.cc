/*
 * Prepares a lossy frame, or one region of it, by a fixed chain of steps, each using what the
 * earlier ones left in the frame state or in the pixels. Splines and patches leave the image
 * first, then the matrices are set, a quantisation field is made and the pixels are sharpened. The
 * transform search and the refinement are both handed that field to change, while the chosen
 * transforms stay in the state. Block contexts come last, since they are chosen from the raw field
 * and the transforms. A failing step ends the chain at once.
 */
#include "vorn/vardct_enc/lossy_heuristics.h"

#include <array>
#include <utility>

#include "vorn/analysis/patch_dictionary.h"
#include "vorn/analysis/patch_search.h"
#include "vorn/base/plane_ops.h"
#include "vorn/encoder/state/frame_encoder_state.h"
#include "vorn/vardct_enc/adaptive_quant.h"
#include "vorn/vardct_enc/block_context_search.h"
#include "vorn/vardct_enc/epf_search.h"
#include "vorn/vardct_enc/inverse_gabor.h"
#include "vorn/vardct_enc/quant_matrices.h"
#include "vorn/vardct_enc/quant_refinement.h"
#include "vorn/vardct_enc/transform_choice.h"
#include "vorn/vardct_enc/transform_tiles.h"

namespace vorn {
namespace {

// Tiers count down towards the slowest, so by default patches are searched for at tier 3 and
// below.
constexpr SpeedTier kFastestPatchSearchTier = 3;
constexpr SpeedTier kFastestBlockContextTier = 6;

// Values of the quantisation field at distance 1. A uniform field has to suit the most demanding
// blocks.
constexpr double kUniformQuant = 0.79;
// Feeds only the global scale, as the field itself comes from the masking model. At distance 2 the
// scale is chosen for 0.195, whatever the image holds.
constexpr double kTypicalMaskedQuant = 0.39;

Status SubtractSplines(FrameEncoderState* state, FloatImage* xyb) {
  const SplineSet* custom = state->params.custom_splines;
  if (custom == nullptr || custom->empty()) return Status::Ok();
  SplineSet& splines = state->splines;
  VORN_TRY(splines.Assign(custom->quantization_adjustment(), custom->splines()));
  // The image size and the base chroma factors go into the segments, so both have to be settled by
  // now.
  VORN_TRY(splines.PrepareSegments(xyb->xsize(), xyb->ysize(), state->chroma_from_luma.base_x,
                                   state->chroma_from_luma.base_b));
  splines.SubtractFrom(xyb);
  return Status::Ok();
}

Status SubtractFeatures(FrameEncoderState* state, FloatImage* xyb, const VornCmsInterface& cms,
                        RunnerHandle runner, EncoderStatsRecord* stats) {
  VORN_TRY(SubtractSplines(state, xyb));
  const EncodingParams& params = state->params;
  if (!ApplyOverride(params.patches, params.speed_tier <= kFastestPatchSearchTier)) {
    return Status::Ok();
  }
  // The search sees the image without its splines. What it finds is kept in the state, from where
  // the next line takes it.
  VORN_TRY(FindPatches(*xyb, state, cms, runner, stats, /*is_xyb=*/true));
  return SubtractPatchesFromImage(state->patches, xyb);
}

// The two functions below also settle the global scale and the pixel mask. The scale depends on the
// distance alone, so all regions of a chunked frame agree on it.

ValueOrStatus<AdaptiveQuantField> MakeUniformQuantField(FrameEncoderState* state) {
  const EncodingParams& params = state->params;
  const FrameSizes& sizes = state->sizes;
  // Larger values mean finer steps, so the value falls as the distance grows: at distance 2 each
  // block gets 0.395.
  const auto quant = static_cast<float>(kUniformQuant / params.distance);
  state->quantizer.ChooseGlobalScale(InitialLfQuant(params.distance), quant, 0.0f);
  if (params.speed_tier <= kFastestTransformSearchTier) {
    VORN_TRY_ASSIGN(state->pixel_mask_field,
                    FloatPlane::Create(state->memory, sizes.xsize, sizes.ysize_blocks * kBlockDim));
    // A constant takes the place of a modelled mask. At distance 1 it is 1 / 0.791, about 1.26,
    // and the small addend keeps it below 1000 however long the distance.
    FillPlane(1.0f / (quant + 0.001f), &state->pixel_mask_field);
  }
  VORN_TRY_ASSIGN(AdaptiveQuantField field,
                  FloatPlane::Create(state->memory, sizes.xsize_blocks, sizes.ysize_blocks));
  FillPlane(quant, &field);
  return field;
}

ValueOrStatus<AdaptiveQuantField> MakeMaskedQuantField(const FrameHeader& header,
                                                       const XybRegion& region, RunnerHandle runner,
                                                       FrameEncoderState* state) {
  // Without the decoder's smoothing, the same errors are more visible.
  constexpr float kUnsmoothedDistanceFactor = 0.62f;
  const float distance = state->params.distance;
  const auto typical_quant = static_cast<float>(kTypicalMaskedQuant / distance);
  state->quantizer.ChooseGlobalScale(InitialLfQuant(distance), typical_quant, 0.0f);

  // Without smoothing, a distance of 1 is handled as 0.62. Only the field is affected: the global
  // scale above was chosen from the plain distance.
  const float factor = header.restoration_filter.gabor ? 1.0f : kUnsmoothedDistanceFactor;
  // The previous region's mask need not wait for its replacement.
  state->pixel_mask_field = FloatPlane();
  VORN_TRY_ASSIGN(MaskingFields fields,
                  ComputeInitialQuantField(distance * factor, region.image, region.rect, runner));
  state->pixel_mask_field = std::move(fields.pixel_mask);
  // The language does not move a member of a local implicitly on return, so the move is spelled
  // out.
  return std::move(fields.quant);
}

// Modes that ignore perception use one step per channel for all frequencies.
Status ChooseQuantMatrices(FrameEncoderState* state, ModularEncoderState* modular) {
  const EncodingParams& params = state->params;
  // Starts from fresh tables, so that nothing set earlier survives the early return below.
  state->dequant_tables = DequantTables();
  if (!params.max_error_mode && !params.no_perceptual_tuning) return Status::Ok();

  constexpr float kUntunedStep = 0.001f;
  std::array<float, 3> weights;
  QuantTableEncoding flat;
  flat.mode = QuantEncodingMode::kDct;
  flat.band_params.num_bands = 1;
  for (size_t c = 0; c < 3; ++c) {
    // A weight is the inverse of a step: a maximum error of 0.01 gives 100, and the untuned step
    // gives 1000. When both modes are on, the untuned step wins.
    weights[c] = 1.0f / (params.no_perceptual_tuning ? kUntunedStep : params.max_error[c]);
    flat.band_params.bands[c][0] = weights[c];
  }
  QuantTableEncodings encodings;
  encodings.fill(flat);
  VORN_TRY(
      PrepareQuantMatrices(state->memory, std::move(encodings), modular, &state->dequant_tables));
  // The weights are inverted again there, so before rounding the LF step of a channel is its
  // maximum error, or 0.001.
  return SetDcQuant(state->memory, weights, &state->dequant_tables);
}

}  // namespace

Status RunLossyHeuristics(const FrameHeader& header, FrameEncoderState* state,
                          ModularEncoderState* modular, const FloatImage* linear, FloatImage* xyb,
                          const Rect& rect, const VornCmsInterface& cms, RunnerHandle runner,
                          EncoderStatsRecord* stats) {
  const EncodingParams& params = state->params;
  const XybRegion region = {*xyb, rect};
  if (!state->streaming_region) VORN_TRY(SubtractFeatures(state, xyb, cms, runner, stats));
  if (state->writes_global_sections) VORN_TRY(ChooseQuantMatrices(state, modular));

  const bool models_masking =
      params.speed_tier <= kFastestTransformSearchTier && !params.no_perceptual_tuning;
  // The masking model has to read the pixels before they are sharpened in place below. The
  // transform search comes after that and works on the sharpened ones.
  VORN_TRY_ASSIGN(AdaptiveQuantField field,
                  models_masking ? MakeMaskedQuantField(header, region, runner, state)
                                 : MakeUniformQuantField(state));
  if (header.restoration_filter.gabor) {
    VORN_TRY(InverseGaborLikeFilter(xyb, rect, {1.0f, 1.0f, 1.0f}, runner));
  }
  VORN_TRY(RunTransformTiles(region, runner, &field, state));
  if (stats != nullptr) FillTransformKindStats(state->transform_kinds, stats);

  // The refinement codes and decodes whole frames, so a region of a chunked frame keeps the field
  // that it has by now.
  if (!state->streaming_region && !params.no_perceptual_tuning) {
    SetNeutralEpfSharpness(state);
    VORN_TRY(RefineQuantField(header, linear, *xyb, &field, state, cms, runner, stats));
  }
  // The refinement can replace the raw field, so contexts chosen any earlier could fit values that
  // are never coded.
  if (state->writes_global_sections && params.speed_tier <= kFastestBlockContextTier) {
    ChooseBlockContextMap(params, state->raw_quant_field, state->transform_kinds,
                          &state->block_contexts);
  }
  return Status::Ok();
}

}  // namespace vorn
