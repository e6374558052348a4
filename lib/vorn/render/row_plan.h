// How a chain of stages renders a rectangle in one sweep from top to bottom: how far each stage
// must run ahead of the output, and the small rings of rows through which it feeds the next.

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/base/rect.h"
#include "vorn/render/render_stage.h"
#include "vorn/render/stage_chain.h"

namespace vorn {

// Samples needed on every side of a rectangle, in the resolution of whatever needs them.
struct Context {
  size_t x = 0;
  size_t y = 0;
};

// The samples of a channel that lie under `rect` of the upsampled frame or within `context` of it.
Rect CoveringRect(const Rect& rect, ChannelShift shift, Context context, ChannelSize channel);

struct RowPlan {
  // Buffers are numbered: first the input of each channel, then the rings.
  struct Channel {
    size_t index;
    StageChannelUse use;
    size_t source;
    // Where the result goes. The input is never changed, since a group may be rendered again and
    // its rectangles overlap: a stage that would work there in place gets a copy.
    size_t target;
  };

  struct Step {
    // What the stage renders beyond the rectangle for later stages, which is also by how many rows
    // it leads the output.
    Context lead;
    std::vector<Channel> channels;
  };

  struct Ring {
    ChannelShift shift;
    // Columns on either side of the rectangle.
    size_t margin;
    // A power of two.
    size_t num_rows;
  };

  explicit RowPlan(const StageChain& chain);

  // One for each stage.
  std::vector<Step> steps;
  std::vector<Ring> rings;
  // By channel.
  std::vector<Context> input_context;
  // Output rows between the first row of the earliest stage and the first of the output.
  size_t warm_up_rows = 0;

 private:
  void FindLeads(const StageChain& chain);
  void AssignBuffers(const StageChain& chain);
};

}  // namespace vorn
