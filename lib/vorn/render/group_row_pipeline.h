// The pipeline that decodes. It renders each group as it arrives, while the group is still in the
// cache and without ever holding the whole frame: only the samples along the group's edges are
// kept, for the seams that must wait for a neighbour.

#pragma once

#include <cstddef>
#include <vector>

#include "vorn/base/managed_vector.h"
#include "vorn/render/border_strips.h"
#include "vorn/render/group_corner_flags.h"
#include "vorn/render/rect_renderer.h"
#include "vorn/render/row_plan.h"
#include "vorn/render/stage_pipeline.h"

namespace vorn {

class GroupRowPipeline final : public StagePipeline {
 public:
  GroupRowPipeline(const VornMemoryManager* memory, const FrameSizes& sizes, StageChain chain);

  void ResetGroupProgress(size_t group) override { corner_flags_.ClearGroup(group); }

 private:
  Status Setup() override;
  size_t MaxSegmentXSize(size_t stage) const override;
  Status AllocateThreadBuffers(size_t num_threads, bool use_group_ids) override;
  PlaneRegion GroupInputBuffer(size_t group, size_t thread, size_t channel) override;
  Status RenderGroup(size_t group, size_t thread) override;

  Context FindGroupBorder() const;
  Status AllocateBorderStrips();
  size_t MaxRectXSize() const;

  // The room around a group in its input plane, for the samples of its neighbours.
  Context InputMargin(size_t channel) const;
  Status AddInputPlane(size_t channel);
  RowView InputView(size_t group, size_t thread, size_t channel);

  Status RenderRect(const Rect& coded_rect, size_t group, size_t thread);
  Status RenderShareOfCanvas(size_t group, size_t thread);

  const RowPlan plan_;
  // The context that the chain needs in any channel, in coded pixels: half the width of a seam.
  const Context group_border_;
  GroupCornerFlags corner_flags_;
  // By channel.
  std::vector<BorderStrips> strips_;
  // By thread or group, then by channel.
  ManagedVector<FloatPlane> input_planes_;
  bool use_group_ids_ = false;
  // By thread.
  std::vector<RectRenderer> renderers_;
};

}  // namespace vorn
