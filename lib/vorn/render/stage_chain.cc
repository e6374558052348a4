/*
 * Turns a list of stages into a chain whose resolutions are known to agree, or fails. Shifts are
 * found from the last stage back to the first, since only the output resolution is given; then the
 * canvas is located, and finally sizes are passed forwards to the stages. Each step reads what the
 * one before it stored in the links and members.
 */
#include "vorn/render/stage_chain.h"

#include <algorithm>
#include <utility>

namespace vorn {
namespace {

// These limits are the ones that size the row arrays in ChannelRows.
bool IsSupported(const StageShape& shape) {
  return std::max(shape.border_x, shape.border_y) <= kMaxStageBorder &&
         std::max(shape.shift_x, shape.shift_y) <= kMaxStageShift;
}

bool MakesNewRows(const StageChain::Link& link) {
  return std::any_of(link.channels.begin(), link.channels.end(),
                     [](const auto& channel) { return channel.use == StageChannelUse::kNewRow; });
}

}  // namespace

ValueOrStatus<StageChain> StageChain::Create(std::vector<std::unique_ptr<RenderStage>> stages,
                                             size_t num_channels, ChannelSize frame_size) {
  // A zero size would wrap in ChannelShift::Reduce, which subtracts 1 first.
  VORN_REQUIRE(!stages.empty() && frame_size.xsize != 0 && frame_size.ysize != 0);
  StageChain chain;
  chain.frame_size_ = frame_size;
  chain.input_shifts_.resize(num_channels);
  for (std::unique_ptr<RenderStage>& stage : stages) {
    VORN_TRY(stage->InitStatus());
    VORN_REQUIRE(IsSupported(stage->shape()));
    chain.links_.push_back({std::move(stage), {}, {}, {}});
  }
  VORN_TRY(chain.FindChannelsAndShifts());
  // Has to follow FindChannelsAndShifts, as the links list no channels until then.
  VORN_REQUIRE(!MakesNewRows(chain.links_.back()));
  VORN_TRY(chain.FindCanvas());
  VORN_TRY(chain.AnnounceSizes());
  return chain;
}

// Every channel leaves at full resolution, so its shifts add up from the end of the chain.
Status StageChain::FindChannelsAndShifts() {
  for (auto link = links_.rbegin(); link != links_.rend(); ++link) {
    for (size_t c = 0; c < NumChannels(); ++c) {
      const StageChannelUse use = link->stage->ChannelUse(c);
      if (use == StageChannelUse::kNotUsed) continue;
      ChannelShift& shift = input_shifts_[c];
      if (use == StageChannelUse::kNewRow) {
        shift.x += link->stage->shape().shift_x;
        shift.y += link->stage->shape().shift_y;
      }
      // The first channel found sets the link's shift and the others must match it. Going back
      // through a vertical and then a horizontal doubling, a channel's shift grows from (0, 0) to
      // (0, 1) to (1, 1).
      VORN_REQUIRE(link->channels.empty() || shift == link->shift);
      link->shift = shift;
      link->channels.push_back({c, use});
    }
    VORN_REQUIRE(!link->channels.empty());
  }
  return Status::Ok();
}

// There is at most one canvas, and on it stages only work in place.
Status StageChain::FindCanvas() {
  num_frame_stages_ = links_.size();
  for (size_t i = 0; i < links_.size(); ++i) {
    if (const std::optional<CanvasGeometry> canvas = links_[i].stage->FullImageGeometry()) {
      VORN_REQUIRE(!canvas_);
      canvas_ = canvas;
      num_frame_stages_ = i + 1;
    }
    // Covers the canvas stage itself as well as those after it.
    VORN_REQUIRE(!canvas_ || !MakesNewRows(links_[i]));
  }
  return Status::Ok();
}

Status StageChain::AnnounceSizes() {
  std::vector<ChannelSize> sizes(NumChannels());
  for (size_t c = 0; c < NumChannels(); ++c) sizes[c] = InputSize(c);
  for (size_t i = 0; i < links_.size(); ++i) {
    Link& link = links_[i];
    // Reached only with a canvas, since otherwise `num_frame_stages_` equals the number of links.
    if (i == num_frame_stages_) sizes.assign(NumChannels(), canvas_->size);
    link.size = sizes[link.channels.front().index];
    VORN_TRY(link.stage->AcceptInputSizes(sizes));
    for (const UsedChannel& channel : link.channels) {
      if (channel.use != StageChannelUse::kNewRow) continue;
      // Derived from the frame rather than by doubling: a frame 5 wide has 3 samples at shift 1,
      // and they become 5, not 6.
      sizes[channel.index] = link.OutputShift().Reduce(frame_size_);
    }
  }
  return Status::Ok();
}

}  // namespace vorn
