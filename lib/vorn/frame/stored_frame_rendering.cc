/*
 * Runs a frame through the decoder's pipeline from coefficients in memory. One parallel pass
 * computes the inverse sigmas of all groups; a second reconstructs each group into its pipeline
 * input, completes the other channels and submits it.
 */
#include "vorn/frame/stored_frame_rendering.h"

#include <vector>

#include "vorn/base/plane_ops.h"
#include "vorn/frame/group_decode_cache.h"
#include "vorn/frame/group_slots.h"
#include "vorn/frame/vardct_group_decoder.h"

namespace vorn {

Status RenderFrameFromStoredCoefficients(const FrameHeader& header,
                                         Span<const CoefficientImage32> passes, RunnerHandle runner,
                                         FrameDecodingState& state) {
  const FrameSizes& sizes = state.shared.sizes;
  StagePipeline& pipeline = *state.pipeline;
  state.used_kinds = state.shared.transform_kinds.UsedKinds();
  // First, because a group is filtered together with the edges of its neighbours.
  VORN_TRY(RunParallel(runner, sizes.num_groups, NoopThreadInit, [&](uint32_t group, size_t) {
    return state.ComputeInverseSigma(header, sizes.GroupBlockRect(group));
  }));
  // Clears what an earlier run over the same pipeline has recorded, so that the groups can be
  // submitted again.
  for (size_t group = 0; group < sizes.num_groups; ++group) pipeline.ResetGroupProgress(group);

  std::vector<GroupDecodeCache> caches;
  const auto prepare = [&](size_t num_slots) {
    // One cache per slot, made before any group indexes `caches`; groups that share a slot reuse
    // its buffers.
    caches.resize(num_slots);
    return pipeline.ConfigureThreads(num_slots, /*use_group_ids=*/false);
  };
  return RunGroupsInSlots(runner, sizes.num_groups, prepare, [&](size_t group, size_t slot) {
    const PipelineGroupInput input(pipeline, group, slot);
    VORN_TRY(DecodeGroupFromStoredCoefficients(header, group, passes, input, state, caches[slot]));
    for (size_t i = 0; i < header.NumExtraChannels(); ++i) {
      // Extra channels follow the three colour channels, so the first of them is channel 3.
      const PlaneRegion region = input.Region(3 + i);
      FillPlaneRect(0.0f, region.rect, region.plane);
    }
    state.GenerateNoise(header, group, input);
    // Comes last, as the group's input must be complete when the pipeline takes it.
    return input.Submit();
  });
}

}  // namespace vorn
