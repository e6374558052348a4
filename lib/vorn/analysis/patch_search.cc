/*
 * Searches an image for small features, packs them into an atlas, emits the atlas as a reference
 * frame and records every occurrence in the state's patch table. Dots are searched for only when
 * the text search finds nothing, so the two kinds do not mix in one table. Packing reorders the
 * candidates, and the table pairs candidate i with origin i, so it has to be filled after packing
 * and from the same list.
 */
#include "vorn/analysis/patch_search.h"

#include <utility>

#include "vorn/analysis/dot_search.h"
#include "vorn/analysis/patch_packing.h"
#include "vorn/analysis/text_search.h"
#include "vorn/encoder/state/auxiliary_frame.h"
#include "vorn/encoder/state/debug_images.h"
#include "vorn/encoder/state/frame_encoder_state.h"

namespace vorn {
namespace {

// At shorter distances the block transforms keep dots well enough.
constexpr float kMinDistanceForDots = 3.0f;

// The conditions form the default that params.dots can override. By that default a distance of 2
// means no dot search, while exactly 3 still allows it.
bool SearchesDots(const EncodingParams& params) {
  return ApplyOverride(params.dots, params.speed_tier <= SpeedTierOfEffort(7) &&
                                        params.distance >= kMinDistanceForDots &&
                                        !params.no_perceptual_tuning);
}

Status EmitPatchReferenceFrame(FloatImage atlas, bool is_xyb, FrameEncoderState* state,
                               const VornCmsInterface& cms, RunnerHandle runner,
                               EncoderStatsRecord* stats) {
  // A local copy, so the changes below do not reach the main frame's parameters.
  EncodingParams params = state->params.ForAuxiliaryFrame();
  params.modular_mode = true;
  params.modular.predictor = Predictor::kGradient;
  params.squeeze = params.progressive_ac = params.qprogressive_ac = Override::kOff;
  params.lf_frame_levels = 0;
  // The dump has to come first, because the next statement moves the atlas away.
  VORN_TRY((is_xyb ? DumpXybImage : DumpImage)(params, "patch_reference", atlas));
  return EmitReferenceFrame(std::move(atlas), kPatchSlot, params, *state, cms, runner, stats);
}

// Every occurrence is added to the colour channels and leaves the extra channels alone.
Status FillPatchTable(const PatchCandidates& candidates, Span<const PixelPosition> origins,
                      FrameEncoderState* state) {
  ManagedVector<PatchReference> references(state->memory);
  ManagedVector<PatchPosition> positions(state->memory);
  for (uint32_t i = 0; i < candidates.size(); ++i) {
    const PatchCandidate& candidate = candidates[i];
    VORN_TRY(references.PushBack({kPatchSlot, origins[i].x, origins[i].y,
                                  static_cast<uint32_t>(candidate.xsize),
                                  static_cast<uint32_t>(candidate.ysize)}));
    // Reference i is candidate i. Two candidates with 2 and 3 occurrences give the reference
    // indices 0 0 1 1 1, which WritePatchDictionary can code as two runs.
    for (const PixelPosition at : candidate.positions) {
      VORN_TRY(positions.PushBack({at.x, at.y, i}));
    }
  }

  const size_t per_position = 1 + state->headers->metadata.extra_channels.size();
  ManagedVector<BlendOpParams> blendings(state->memory);
  // The product is formed in 64 bits, so it cannot wrap where size_t is narrower.
  VORN_TRY(blendings.Resize(uint64_t{positions.size()} * per_position));
  // Each position owns a group of entries with colour first. With two extra channels the groups
  // have 3 entries, and kAdd goes to 0, 3, 6 and so on.
  for (size_t i = 0; i < blendings.size(); i += per_position) blendings[i].op = BlendOp::kAdd;
  return state->patches.Assign(std::move(positions), std::move(references), std::move(blendings),
                               per_position);
}

}  // namespace

Status FindPatches(const FloatImage& image, FrameEncoderState* state, const VornCmsInterface& cms,
                   RunnerHandle runner, EncoderStatsRecord* stats, bool is_xyb) {
  const size_t xsize = state->sizes.xsize;
  const size_t ysize = state->sizes.ysize;
  VORN_TRY_ASSIGN(PatchCandidates candidates,
                  SearchTextFeatures(image, xsize, ysize, is_xyb, state->params, runner));
  if (candidates.empty() && SearchesDots(state->params)) {
    VORN_TRY_ASSIGN(candidates, DetectDots(image, xsize, ysize, runner));
  }
  if (candidates.empty()) return Status::Ok();

  VORN_TRY_ASSIGN(PatchAtlas atlas, PackPatches(state->memory, &candidates));
  // Moves out the image alone; the origins are still needed for the table, which is not filled if
  // this step fails.
  VORN_TRY(EmitPatchReferenceFrame(std::move(atlas.image), is_xyb, state, cms, runner, stats));
  return FillPatchTable(candidates, atlas.origins, state);
}

}  // namespace vorn
