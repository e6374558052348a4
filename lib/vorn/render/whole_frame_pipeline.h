// The plain form of the pipeline: it waits for every group, then runs one stage after the other
// over whole images. The group-by-group form is tested against it, so the two deliberately share
// nothing that deals with edges.

#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "vorn/base/managed_array.h"
#include "vorn/render/stage_pipeline.h"

namespace vorn {

class WholeFramePipeline final : public StagePipeline {
 public:
  WholeFramePipeline(const VornMemoryManager* memory, const FrameSizes& sizes, StageChain chain)
      : StagePipeline(memory, sizes, std::move(chain)) {}

 private:
  Status Setup() override;
  size_t MaxSegmentXSize(size_t stage) const override { return chain_.links()[stage].size.xsize; }
  Status AllocateThreadBuffers(size_t, bool) override { return Status::Ok(); }
  PlaneRegion GroupInputBuffer(size_t group, size_t thread, size_t channel) override;

  // Renders the frame once every group has been submitted since the last time.
  Status RenderGroup(size_t group, size_t thread) override;
  Status RenderFrame(size_t thread);

  // By channel, with margins.
  std::vector<FloatPlane> inputs_;
  // By group.
  ManagedArray<bool> submitted_;
  std::atomic<size_t> num_submitted_{0};
};

}  // namespace vorn
