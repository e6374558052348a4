// One channel's samples along the edges between groups, kept for whichever thread renders a seam.

#pragma once

#include <vorn/memory_manager.h>

#include <cstddef>

#include "vorn/base/managed_array.h"
#include "vorn/base/rect.h"
#include "vorn/base/status.h"
#include "vorn/render/render_stage.h"
#include "vorn/render/row_view.h"

namespace vorn {

// Everything here is in the channel's own samples. Each group writes its own part of the strips, so
// threads need only agree on when a part may be read.
class BorderStrips {
 public:
  // `depth` is how much is kept on each side of an edge, at most a group.
  Status Init(const VornMemoryManager* memory, ChannelSize channel, ChannelSize full_group,
              ChannelSize depth);

  ChannelSize depth() const { return depth_; }

  void SaveGroupBorders(const Rect& group, const RowView& samples);

  // Completes `samples`, which hold `group`, so that they hold all of `needed`.
  void LoadGroupBorders(const Rect& group, const Rect& needed, const RowView& samples);

 private:
  // The strip along the edge just before that row or column, which starts a group.
  RowView HorizontalStrip(size_t y);
  RowView VerticalStrip(size_t x);

  ChannelSize channel_;
  ChannelSize full_group_;
  ChannelSize depth_;
  // Strip after strip. The corners are kept with the horizontal ones.
  ManagedArray<float> horizontal_;
  ManagedArray<float> vertical_;
};

}  // namespace vorn
