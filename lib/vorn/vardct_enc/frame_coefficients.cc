/*
 * Group by group, the frame is transformed and quantised into one coefficient image per pass,
 * while the LF values gather in a separate float image. That LF image is then coded either as an
 * auxiliary frame, which may have an LF frame of its own, or in Modular streams, one LF group at a
 * time. The order matters: matrix factors, coefficient images and global scale have to be set
 * before the groups run, because the group code reads them from the shared state. AC metadata
 * comes last, once the quantisation values are settled.
 */
#include "vorn/vardct_enc/frame_coefficients.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "vorn/base/managed_array.h"
#include "vorn/base/plane_ops.h"
#include "vorn/encoder/state/auxiliary_frame.h"
#include "vorn/encoder/state/frame_encoder_state.h"
#include "vorn/encoder/state/modular_encoder_state.h"
#include "vorn/frame/vardct/lf_smoothing.h"
#include "vorn/vardct_enc/group_coefficients.h"
#include "vorn/vardct_enc/quant_matrices.h"

namespace vorn {
namespace {

constexpr SpeedTier kFastestPreciseLfTier = 6;

// An error in an LF frame spreads over a whole block, so its distance is much shorter.
constexpr float kModularLfDistanceFactor = 0.02f;
constexpr float kVarDctLfDistanceFactor = 0.1f;

// A scale of 2 is neutral: it gives 1, while 3 gives 1.25 and 0 gives 0.64.
float MatrixFactor(uint32_t scale) { return std::pow(1.25f, static_cast<float>(scale) - 2.0f); }

// Images are kept from round trip to round trip, and from the first region, which is the largest.
Status EnsureCoefficientImages(size_t num_passes, FrameEncoderState* state) {
  // The group code takes the number of passes from the size of this vector, so it must match
  // exactly.
  state->pass_coefficients.resize(num_passes);
  for (CoefficientImage32& image : state->pass_coefficients) {
    if (!image.empty()) continue;
    VORN_TRY_ASSIGN(image, CreateCoefficientImage<int32_t>(state->memory, state->sizes));
  }
  return Status::Ok();
}

// Changes the HF steps only: the LF steps, which the global scale also divides, are compensated.
Status RescaleAc(FrameEncoderState* state) {
  Quantizer& quantizer = state->quantizer;
  const auto old_scale = static_cast<float>(quantizer.global_scale());
  const float new_scale = std::round(old_scale * state->params.ac_rescale);
  // The ratio uses the rounded scale, so that the compensation matches the scale that is set: 1001
  // times 0.5 rounds to 501, and the ratio is 501 / 1001, not 0.5.
  VORN_TRY(ScaleDcQuant(state->memory, new_scale / old_scale, &state->dequant_tables));
  quantizer.SetGlobalScale(SaturatingCast<int32_t>(new_scale));
  return Status::Ok();
}

// Returns the unquantised LF image.
ValueOrStatus<FloatImage> QuantizeGroups(const XybRegion& region, RunnerHandle runner,
                                         FrameEncoderState* state) {
  const FrameSizes& sizes = state->sizes;
  VORN_TRY_ASSIGN(FloatImage lf,
                  FloatImage::Create(state->memory, sizes.xsize_blocks, sizes.ysize_blocks));
  ManagedArray<GroupScratch> scratch;
  // Each thread has one scratch, reused from group to group. Groups write to separate parts of the
  // state and of `lf`, so they need no lock.
  const auto init = [&](size_t num_threads) {
    VORN_TRY_ASSIGN(scratch, ManagedArray<GroupScratch>::Create(state->memory, num_threads));
    return Status::Ok();
  };
  VORN_TRY(RunParallel(runner, sizes.num_groups, init, [&](uint32_t group, size_t thread) {
    ComputeGroupCoefficients(group, region, &scratch[thread], state, &lf);
  }));
  return lf;
}

// The last level is Modular. Those above it are VarDCT frames that stay within one LF step.
EncodingParams LfFrameParams(const FrameEncoderState& state) {
  EncodingParams params = state.params.ForAuxiliaryFrame();
  params.gabor_smoothing = Override::kOff;
  params.epf = 0;
  params.keep_invisible = Override::kOn;
  // A count of 1 drops to 0 and selects Modular; 2 drops to 1 and selects VarDCT, leaving one more
  // level for that frame's own LF image.
  if (--params.lf_frame_levels == 0) {
    params.modular_mode = true;
    // One tier lower, but not below 1: 7 becomes 6, while 2 and 1 both become 1.
    params.speed_tier = std::max(params.speed_tier, 2) - 1;
    params.distance = std::max(kMinDistance, params.distance * kModularLfDistanceFactor);
  } else {
    params.max_error_mode = true;
    params.max_error = state.quantizer.lf_multipliers();
    params.distance = std::max(kMinDistance, params.distance * kVarDctLfDistanceFactor);
  }
  return params;
}

Status CodeLfAsFrame(const FrameHeader& header, FloatImage lf, const VornCmsInterface& cms,
                     RunnerHandle runner, FrameEncoderState* state, EncoderStatsRecord* stats) {
  // With a count of 0, LfFrameParams would step past zero and miss its Modular branch.
  VORN_REQUIRE(state->params.lf_frame_levels >= 1);
  VORN_TRY_ASSIGN(state->lf_storage,
                  EmitLfFrame(std::move(lf), header.lf_level + 1, LfFrameParams(*state), *state,
                              cms, runner, stats));
  // Points into the state itself, so it holds only as long as lf_storage stays in place.
  state->lf = &state->lf_storage;
  ZeroFillPlane(&state->lf_contexts);
  return Status::Ok();
}

// Calls store(the group's blocks in the state's planes, its index in the whole frame).
Status ForEachLfGroup(const FrameEncoderState& state, RunnerHandle runner,
                      FunctionRef<Status(const Rect&, size_t)> store) {
  // A region's only LF group is number 0 in its own planes, but its streams need the number in the
  // whole frame: with region_lf_group at 5, the callback gets rectangle 0 and index 5.
  VORN_REQUIRE(!state.streaming_region || state.sizes.num_lf_groups == 1);
  return RunParallel(runner, state.sizes.num_lf_groups, NoopThreadInit, [&](uint32_t i, size_t) {
    return store(state.sizes.LfGroupBlockRect(i),
                 state.streaming_region ? state.region_lf_group : i);
  });
}

Status CodeLfInGroups(const FrameHeader& header, const FloatImage& lf, RunnerHandle runner,
                      FrameEncoderState* state, ModularEncoderState* modular) {
  const bool extra_precision = state->params.speed_tier <= kFastestPreciseLfTier;
  VORN_TRY(ForEachLfGroup(*state, runner, [&](const Rect& blocks, size_t lf_group) {
    return modular->StoreVarDctDcGroup(header, lf, blocks, lf_group, extra_precision, *state);
  }));
  if (header.HasFlag(FrameFlag::kSkipAdaptiveLfSmoothing)) return Status::Ok();
  // Has to wait for all groups, since smoothing a block reads neighbours that may belong to
  // another LF group.
  return SmoothDcAdaptively(state->quantizer.lf_multipliers(), runner, &state->lf_storage);
}

}  // namespace

Status ComputeQuantizedCoefficients(const FrameHeader& header, const FloatImage& xyb,
                                    const Rect& rect, const VornCmsInterface& cms,
                                    RunnerHandle runner, FrameEncoderState* state,
                                    ModularEncoderState* modular, EncoderStatsRecord* stats) {
  state->x_matrix_factor = MatrixFactor(header.x_qm_scale);
  state->b_matrix_factor = MatrixFactor(header.b_qm_scale);
  VORN_TRY(EnsureCoefficientImages(state->passes.num_passes, state));
  // Multiplies the scale already there, so only the state that writes the global sections does it,
  // and before any block is quantised.
  if (state->writes_global_sections) VORN_TRY(RescaleAc(state));

  VORN_TRY_ASSIGN(FloatImage lf, QuantizeGroups({xyb, rect}, runner, state));
  return header.HasFlag(FrameFlag::kUseLfFrame)
             ? CodeLfAsFrame(header, std::move(lf), cms, runner, state, stats)
             : CodeLfInGroups(header, lf, runner, state, modular);
}

Status ComputeAcMetadataImages(RunnerHandle runner, FrameEncoderState* state,
                               ModularEncoderState* modular) {
  return ForEachLfGroup(*state, runner, [&](const Rect& blocks, size_t lf_group) {
    return modular->StoreAcMetadataGroup(blocks, lf_group, /*is_jpeg=*/false, *state);
  });
}

}  // namespace vorn
