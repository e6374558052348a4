/*
 * Holds what both forms of the pipeline share: building them from a chain, reserving scratch in
 * the stages, and mapping group numbers to rectangles in each channel. A builder checks the chain,
 * picks the form and sets it up. After ConfigureThreads, each submitted group is checked against
 * the group and thread counts before it reaches the form's own RenderGroup.
 */
#include "vorn/render/stage_pipeline.h"

#include <utility>

#include "vorn/base/integer_math.h"
#include "vorn/render/group_row_pipeline.h"
#include "vorn/render/whole_frame_pipeline.h"

namespace vorn {

Status StagePipeline::ConfigureThreads(size_t num_threads, bool use_group_ids) {
  if (num_threads > num_reserved_threads_) {
    // Stages drop their old scratch first, so a failure leaves none that can be counted on.
    num_reserved_threads_ = 0;
    for (size_t i = 0; i < chain_.links().size(); ++i) {
      VORN_TRY(chain_.links()[i].stage->ReserveThreadScratch(num_threads, MaxSegmentXSize(i)));
    }
    num_reserved_threads_ = num_threads;
  }
  // Runs even when no stage needs more scratch, because `use_group_ids` may have changed.
  return AllocateThreadBuffers(num_threads, use_group_ids);
}

int StagePipeline::BaseShift() const {
  return static_cast<int>(CeilLog2(sizes_.xsize_upsampled_padded / sizes_.xsize_padded));
}

// With a group dimension of 256 and a base shift of 1, a group spans 512 output samples, or 256 in
// a channel whose shift is 1.
ChannelSize StagePipeline::FullGroupSize(size_t channel) const {
  const size_t dim = sizes_.group_dim << BaseShift();
  return chain_.InputShift(channel).Reduce({dim, dim});
}

// Groups are numbered row by row. With 3 in a row, group 2 of a channel 600 wide with full groups
// of 256 starts at 512 and is clipped to 88 columns.
Rect StagePipeline::GroupRectInChannel(size_t group, size_t channel) const {
  const ChannelSize full = FullGroupSize(channel);
  const ChannelSize size = chain_.InputSize(channel);
  const Rect rect = {group % sizes_.xsize_groups * full.xsize,
                     group / sizes_.xsize_groups * full.ysize, full.xsize, full.ysize};
  return rect.ClippedTo(size.xsize, size.ysize);
}

ChannelSize StagePipeline::PaddedChannelSize(size_t channel) const {
  return chain_.InputShift(channel).Reduce(
      {sizes_.xsize_upsampled_padded, sizes_.ysize_upsampled_padded});
}

Status PipelineGroupInput::Submit() const {
  VORN_REQUIRE(group_ < pipeline_->sizes_.num_groups);
  VORN_REQUIRE(thread_ < pipeline_->num_reserved_threads_);
  return pipeline_->RenderGroup(group_, thread_);
}

Status StagePipelineBuilder::AppendStage(std::unique_ptr<RenderStage> stage) {
  VORN_REQUIRE(stage != nullptr);
  stages_.push_back(std::move(stage));
  return Status::Ok();
}

ValueOrStatus<std::unique_ptr<StagePipeline>> StagePipelineBuilder::Build(const FrameSizes& sizes) {
  // The exchange leaves the builder empty even on failure, so another Build fails until stages are
  // appended again.
  VORN_TRY_ASSIGN(StageChain chain,
                  StageChain::Create(std::exchange(stages_, {}), num_channels_,
                                     {sizes.xsize_upsampled, sizes.ysize_upsampled}));
  std::unique_ptr<StagePipeline> pipeline;
  if (whole_frame_) {
    pipeline = std::make_unique<WholeFramePipeline>(memory_, sizes, std::move(chain));
  } else {
    pipeline = std::make_unique<GroupRowPipeline>(memory_, sizes, std::move(chain));
  }
  VORN_TRY(pipeline->Setup());
  return pipeline;
}

}  // namespace vorn
