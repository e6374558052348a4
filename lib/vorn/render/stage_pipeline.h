// The render pipeline: a chain of stages into which a frame is fed group by group.
//
//   StagePipelineBuilder builder(memory, num_channels);
//   VORN_TRY(builder.AppendStage(...));
//   VORN_TRY_ASSIGN(auto pipeline, builder.Build(sizes));
//   VORN_TRY(pipeline->ConfigureThreads(num_threads, /*use_group_ids=*/false));
//   // For each group, in any order and on any thread:
//   PipelineGroupInput input(*pipeline, group, thread);
//   ... fill input.Region(c) for every channel c ...
//   VORN_TRY(input.Submit());

#pragma once

#include <vorn/memory_manager.h>

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "vorn/base/plane.h"
#include "vorn/base/rect.h"
#include "vorn/base/status.h"
#include "vorn/headers/frame_sizes.h"
#include "vorn/render/render_stage.h"
#include "vorn/render/stage_chain.h"

namespace vorn {

// Where one channel of a group goes, in that channel's own resolution. Writing may go past `rect`
// as far as the frame's padded size, and along a row on to the next multiple of 4.
struct PlaneRegion {
  float* Row(size_t y) const { return rect.Row(*plane, y); }

  ImagePlane<float>* plane = nullptr;
  Rect rect;
};

class StagePipeline {
 public:
  StagePipeline(const StagePipeline&) = delete;
  StagePipeline& operator=(const StagePipeline&) = delete;
  virtual ~StagePipeline() = default;

  // Must precede the first group, and costs nothing when repeated. With `use_group_ids` every group
  // keeps its own input until the pipeline goes, so that its channels can be filled at different
  // times; otherwise input lasts until its thread turns to another group.
  Status ConfigureThreads(size_t num_threads, bool use_group_ids);

  // Forgets that a group was submitted, before it is submitted again. Not during a parallel run.
  virtual void ResetGroupProgress(size_t /*group*/) {}

  const StageChain& chain() const { return chain_; }

 protected:
  StagePipeline(const VornMemoryManager* memory, const FrameSizes& sizes, StageChain chain)
      : memory_(memory), sizes_(sizes), chain_(std::move(chain)) {}

  // The samples of an input channel that a whole group has, and those that `group` has.
  ChannelSize FullGroupSize(size_t channel) const;
  Rect GroupRectInChannel(size_t group, size_t channel) const;

  // The size of an input channel with the padding to whole blocks.
  ChannelSize PaddedChannelSize(size_t channel) const;

  // The logarithm of the frame's upsampling.
  int BaseShift() const;

  const VornMemoryManager* const memory_;
  const FrameSizes sizes_;
  const StageChain chain_;

 private:
  friend class PipelineGroupInput;
  friend class StagePipelineBuilder;

  virtual Status Setup() = 0;
  virtual size_t MaxSegmentXSize(size_t stage) const = 0;
  virtual Status AllocateThreadBuffers(size_t num_threads, bool use_group_ids) = 0;
  virtual PlaneRegion GroupInputBuffer(size_t group, size_t thread, size_t channel) = 0;
  virtual Status RenderGroup(size_t group, size_t thread) = 0;

  size_t num_reserved_threads_ = 0;
};

// The way in for one group. It is only a handle, and free to make.
class PipelineGroupInput {
 public:
  PipelineGroupInput(StagePipeline& pipeline, size_t group, size_t thread)
      : pipeline_(&pipeline), group_(group), thread_(thread) {}

  size_t NumChannels() const { return pipeline_->chain_.NumChannels(); }

  PlaneRegion Region(size_t channel) const {
    return pipeline_->GroupInputBuffer(group_, thread_, channel);
  }

  // Renders, on this thread, all that the group's samples make possible.
  Status Submit() const;

 private:
  StagePipeline* pipeline_;
  size_t group_;
  size_t thread_;
};

class StagePipelineBuilder {
 public:
  // The whole-frame form is the slow, plain reference for the group-by-group form.
  StagePipelineBuilder(const VornMemoryManager* memory, size_t num_channels,
                       bool whole_frame = false)
      : memory_(memory), num_channels_(num_channels), whole_frame_(whole_frame) {}

  // Fails for a null stage, which is how a factory refuses.
  Status AppendStage(std::unique_ptr<RenderStage> stage);

  // Takes the stages out of the builder. Fails unless they fit together and are all usable.
  ValueOrStatus<std::unique_ptr<StagePipeline>> Build(const FrameSizes& sizes);

 private:
  const VornMemoryManager* memory_;
  size_t num_channels_;
  bool whole_frame_;
  std::vector<std::unique_ptr<RenderStage>> stages_;
};

}  // namespace vorn
