// One thread's means of running a chain of stages over rectangles, by a RowPlan.

#pragma once

#include <vorn/memory_manager.h>

#include <cstddef>

#include "vorn/base/managed_array.h"
#include "vorn/base/rect.h"
#include "vorn/base/status.h"
#include "vorn/render/render_stage.h"
#include "vorn/render/row_plan.h"
#include "vorn/render/row_view.h"
#include "vorn/render/stage_chain.h"

namespace vorn {

class RectRenderer {
 public:
  // The canvas around the frame is rendered in segments of this length.
  static constexpr size_t kOutsideSegmentXSize = 256;

  // The chain and the plan must outlive the renderer.
  RectRenderer(const StageChain& chain, const RowPlan& plan, size_t thread)
      : chain_(&chain), plan_(&plan), thread_(thread) {}

  Status Allocate(const VornMemoryManager* memory, size_t max_rect_xsize);

  // Where a channel's samples are for the coming rectangles, with the plan's context around them.
  void SetInput(size_t channel, const RowView& samples) { buffers_[channel] = samples; }

  // `rect` is in the upsampled frame and starts on a whole vector.
  Status RenderRect(const Rect& rect);

  // Renders those parts of the canvas rows from `y0` to `y1` that the frame does not cover.
  Status RenderOutsideFrame(size_t y0, size_t y1);

 private:
  // A stage's share of the current rectangle, in frame coordinates, and how far it has got.
  struct Progress {
    Rect area;
    size_t next_y;
  };

  Rect StageArea(size_t stage, const Rect& rect) const;
  Status RenderNextRow(size_t stage);
  Status RenderOutsideRun(size_t x0, size_t x1, size_t y);

  const StageChain* chain_;
  const RowPlan* plan_;
  size_t thread_;

  // These are all written row after row, so each has cache lines of its own.
  ManagedArray<float> ring_samples_;
  ManagedArray<float> outside_samples_;
  ManagedArray<RowView> buffers_;
  ManagedArray<Progress> progress_;
  ManagedArray<ChannelRows> rows_;
};

}  // namespace vorn
