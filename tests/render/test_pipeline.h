// Runs stages over planes.

#pragma once

#include <cmath>
#include <memory>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include "support/double_plane.h"
#include "support/expect_status.h"
#include "vorn/base/memory.h"
#include "vorn/render/stage_pipeline.h"

namespace vorn::test {

// A last stage that keeps what it is given, and counts the samples.
class CaptureStage final : public RenderStage {
 public:
  // Keeps references to the caller's planes, which must stay in place for as long as the stage
  // renders.
  CaptureStage(size_t num_channels, DoublePlanes* planes, DoublePlane* write_counts = nullptr)
      : num_channels_(num_channels), planes_(*planes), write_counts_(write_counts) {}

  const char* Name() const override { return "Capture"; }

  StageChannelUse ChannelUse(size_t channel) const override {
    return channel < num_channels_ ? StageChannelUse::kReadOnly : StageChannelUse::kNotUsed;
  }

  Status AcceptInputSizes(Span<const ChannelSize> sizes) override {
    // NaN marks the samples that are never rendered. All planes get the size of channel 0, so the
    // captured channels must have one common resolution at the end of the chain.
    planes_.assign(num_channels_,
                   DoublePlane(sizes[0].xsize, sizes[0].ysize, [](int, int) { return NAN; }));
    if (write_counts_) *write_counts_ = DoublePlane(sizes[0].xsize, sizes[0].ysize);
    return Status::Ok();
  }

  Status RenderRow(StageRows rows, const RowSegment& segment) override {
    for (size_t i = 0; i < segment.xsize; ++i) {
      for (size_t c = 0; c < num_channels_; ++c) {
        // Nothing is locked here, so threads must not render the same sample at the same time.
        planes_[c].At(segment.x + i, segment.y) = rows[c].In()[i];
      }
      if (write_counts_) ++write_counts_->At(segment.x + i, segment.y);
    }
    return Status::Ok();
  }

 private:
  size_t num_channels_;
  DoublePlanes& planes_;
  DoublePlane* write_counts_;
};

// With groups of 128 coded pixels, unless `group_size_shift` says otherwise.
inline FrameSizes SizesOf(int xsize, int ysize, size_t upsampling = 1,
                          size_t group_size_shift = 0) {
  // The size counts pixels after upsampling: 20 pixels with upsampling by 8 are 3 coded ones, the
  // last of them cut.
  return FillFrameSizes(xsize, ysize, group_size_shift, 0, 0, /*is_modular=*/true, upsampling);
}

// Each of `input` has its channel's own resolution.
inline void FillGroup(StagePipeline& pipeline, const FrameSizes& sizes, const DoublePlanes& input,
                      size_t group, size_t thread) {
  // The side of a group in upsampled pixels, for example 128 * 2 = 256. The shift of a channel
  // then leads to its own resolution: with a shift of 2, group 1 starts at 1 * 256 >> 2 = 64.
  const size_t dim = sizes.group_dim * (sizes.xsize_upsampled_padded / sizes.xsize_padded);
  for (size_t c = 0; c < input.size(); ++c) {
    const ChannelShift shift = pipeline.chain().InputShift(c);
    const size_t x0 = group % sizes.xsize_groups * dim >> shift.x;
    const size_t y0 = group / sizes.xsize_groups * dim >> shift.y;
    // The region says how many samples the pipeline wants for this group and where they go, so
    // groups at the frame's edge need no special case here.
    const PlaneRegion region = PipelineGroupInput(pipeline, group, thread).Region(c);
    for (size_t y = 0; y < region.rect.ysize; ++y) {
      std::copy_n(&input[c].samples[(y0 + y) * input[c].xsize + x0], region.rect.xsize,
                  region.Row(y));
    }
  }
}

inline Status FeedAllGroups(StagePipeline& pipeline, const FrameSizes& sizes,
                            const DoublePlanes& input) {
  // The threads must be configured before a group is filled. All groups then go through thread 0.
  VORN_TRY(pipeline.ConfigureThreads(1, /*use_group_ids=*/false));
  for (size_t group = 0; group < sizes.num_groups; ++group) {
    FillGroup(pipeline, sizes, input, group, 0);
    VORN_TRY(PipelineGroupInput(pipeline, group, 0).Submit());
  }
  return Status::Ok();
}

// What the stages make of `input`, in a frame of `sizes`.
template <typename... Stages>
DoublePlanes RenderFrame(const FrameSizes& sizes, const DoublePlanes& input, Stages... stages) {
  DoublePlanes output;
  StagePipelineBuilder builder(DefaultMemoryManager(), input.size());
  const auto append = [&](auto stage) { EXPECT_OK(builder.AppendStage(std::move(stage))); };
  (append(std::move(stages)), ...);
  append(std::make_unique<CaptureStage>(input.size(), &output));
  // The pipeline is a temporary that lives until the end of this statement, by which time the
  // capture stage has written all of `output`.
  EXPECT_OK(FeedAllGroups(*Must(builder.Build(sizes)), sizes, input));
  return output;
}

// The same, for stages that keep the size.
template <typename... Stages>
DoublePlanes Render(const DoublePlanes& input, Stages... stages) {
  // The size of the first plane stands for the frame, with no upsampling.
  return RenderFrame(SizesOf(input[0].xsize, input[0].ysize), input, std::move(stages)...);
}

}  // namespace vorn::test
