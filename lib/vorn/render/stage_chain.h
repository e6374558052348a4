// A checked list of stages, with the channels that each uses and the resolution at which it works.

#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "vorn/base/span.h"
#include "vorn/base/status.h"
#include "vorn/render/render_stage.h"

namespace vorn {

// The logarithm of how much smaller a channel is than the upsampled frame.
struct ChannelShift {
  friend bool operator==(ChannelShift a, ChannelShift b) { return a.x == b.x && a.y == b.y; }

  ChannelSize Reduce(ChannelSize size) const {
    return {((size.xsize - 1) >> x) + 1, ((size.ysize - 1) >> y) + 1};
  }

  int x = 0;
  int y = 0;
};

class StageChain {
 public:
  struct UsedChannel {
    size_t index;
    StageChannelUse use;
  };

  struct Link {
    // Of the channels that get new rows.
    ChannelShift OutputShift() const {
      return {shift.x - stage->shape().shift_x, shift.y - stage->shape().shift_y};
    }

    std::unique_ptr<RenderStage> stage;
    // Never empty.
    std::vector<UsedChannel> channels;
    // Of the stage's input.
    ChannelShift shift;
    ChannelSize size;
  };

  // Also tells every stage its input sizes. `frame_size` is after upsampling.
  static ValueOrStatus<StageChain> Create(std::vector<std::unique_ptr<RenderStage>> stages,
                                          size_t num_channels, ChannelSize frame_size);

  const std::vector<Link>& links() const { return links_; }

  ChannelSize frame_size() const { return frame_size_; }
  size_t NumChannels() const { return input_shifts_.size(); }
  ChannelShift InputShift(size_t channel) const { return input_shifts_[channel]; }
  ChannelSize InputSize(size_t channel) const { return InputShift(channel).Reduce(frame_size_); }

  const std::optional<CanvasGeometry>& canvas() const { return canvas_; }

  // How many stages work in frame coordinates. With a canvas, the last of them moves onto it.
  size_t NumFrameStages() const { return num_frame_stages_; }

 private:
  Status FindChannelsAndShifts();
  Status FindCanvas();
  Status AnnounceSizes();

  std::vector<Link> links_;
  std::vector<ChannelShift> input_shifts_;
  ChannelSize frame_size_;
  std::optional<CanvasGeometry> canvas_;
  size_t num_frame_stages_ = 0;
};

}  // namespace vorn
