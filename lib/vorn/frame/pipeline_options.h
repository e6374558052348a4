// What the caller of FrameDecodingState::BuildRenderPipeline decides.

#pragma once

namespace vorn {

struct PipelineOptions {
  // The slow reference form in place of the group-by-group one.
  bool whole_frame = false;
  // Blend frames onto the canvas, and save them for reference as they are shown.
  bool coalescing = false;
  bool render_spot_colors = false;
  // For frames that have noise: three more input channels follow the extra channels.
  bool render_noise = false;
};

}  // namespace vorn
