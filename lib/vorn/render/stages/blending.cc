/*
 * Blends each row of a frame in place over saved backgrounds, and fills the canvas around the
 * frame from those same backgrounds. The constructor resolves one background for each channel and
 * one operation for the colours and each extra channel, keeping any failure for InitStatus.
 * RenderRow then converts frame coordinates to canvas coordinates, clips, and hands row pointers
 * to BlendRowChannels. Threads share the backgrounds and the row of zeros, which rendering only
 * reads, and each has its own pointer arrays and scratch.
 */
#include "vorn/render/stages/blending.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "vorn/base/managed_array.h"
#include "vorn/frame/features/row_blending.h"
#include "vorn/render/thread_scratch.h"

namespace vorn {
namespace {

// The mode indexes the table directly, so the entries must stay in the order of BlendMode.
BlendOpParams ToBlendOp(const BlendingInfo& info) {
  // By BlendMode.
  constexpr BlendOp kOps[] = {BlendOp::kReplace, BlendOp::kAdd, BlendOp::kAlphaBlendAbove,
                              BlendOp::kWeightedAddAbove, BlendOp::kMultiply};
  return {kOps[static_cast<size_t>(info.mode)], info.alpha_channel, info.clamp};
}

class StageBlending final : public RenderStage {
 public:
  StageBlending(const VornMemoryManager* memory, const FrameHeader& header,
                const ReferenceSlots& slots)
      : memory_(memory),
        canvas_{{header.headers->XSize(), header.headers->YSize()}, header.x0, header.y0},
        extra_channels_(header.headers->metadata.extra_channels),
        background_rows_(memory),
        layer_rows_(memory),
        init_status_(FindBackgrounds(header, slots)) {}

  const char* Name() const override { return "Blending"; }
  Status InitStatus() const override { return init_status_; }
  std::optional<CanvasGeometry> FullImageGeometry() const override { return canvas_; }

  // Covers the colour and extra channels; noise channels come after them and are left alone.
  StageChannelUse ChannelUse(size_t channel) const override {
    return channel < backgrounds_.size() ? StageChannelUse::kInPlace : StageChannelUse::kNotUsed;
  }

  Status ReserveThreadScratch(size_t num_threads, size_t max_xsize) override {
    while (scratch_.size() < num_threads) scratch_.emplace_back(memory_);
    // One row serves every channel without a background, on all threads. It is long enough because
    // no segment exceeds `max_xsize`.
    VORN_TRY_ASSIGN(zeros_, ManagedArray<float>::CreateFilled(memory_, max_xsize));
    VORN_TRY(background_rows_.Reserve(num_threads, backgrounds_.size()));
    return layer_rows_.Reserve(num_threads, backgrounds_.size());
  }

  Status RenderRow(StageRows rows, const RowSegment& segment) override;
  void RenderRowOutsideFrame(StageRows rows, const RowSegment& segment) const override;

 private:
  Status FindBackgrounds(const FrameHeader& header, const ReferenceSlots& slots);
  Status AddBackground(const ReferenceSlot& slot);

  const VornMemoryManager* memory_;
  const CanvasGeometry canvas_;
  const Span<const ExtraChannelInfo> extra_channels_;
  // By channel; null for an empty slot.
  std::vector<const FloatPlane*> backgrounds_;
  // One for the colour channels, then one for each extra channel.
  std::vector<BlendOpParams> ops_;

  ManagedArray<float> zeros_;
  ThreadScratch<const float*> background_rows_;
  ThreadScratch<float*> layer_rows_;
  // By thread.
  std::vector<ManagedVector<float>> scratch_;

  // Must stay the last member: its initializer calls FindBackgrounds, which reads `canvas_` and
  // `extra_channels_` and fills `backgrounds_` and `ops_`. Members declared after it would not be
  // constructed yet.
  const Status init_status_;
};

Status StageBlending::FindBackgrounds(const FrameHeader& header, const ReferenceSlots& slots) {
  const ReferenceSlot& color_slot = slots[header.blending.source];
  VORN_REQUIRE(color_slot.IsEmpty() || !color_slot.saved_before_color_transform);
  // AddBackground takes the channel number from how many backgrounds exist, so the colours must be
  // added before the extra channels, and those in order.
  for (size_t c = 0; c < kNumColorChannels; ++c) VORN_TRY(AddBackground(color_slot));
  ops_.push_back(ToBlendOp(header.blending));

  VORN_REQUIRE(header.extra_channel_blending.size() == extra_channels_.size());
  for (const BlendingInfo& info : header.extra_channel_blending) {
    VORN_TRY(AddBackground(slots[info.source]));
    ops_.push_back(ToBlendOp(info));
  }
  return Status::Ok();
}

Status StageBlending::AddBackground(const ReferenceSlot& slot) {
  const size_t channel = backgrounds_.size();
  const FloatPlane* plane = nullptr;
  if (!slot.IsEmpty()) {
    const ImageWithMetadata& image = *slot.image;
    // A saved image may have fewer extra channels than this frame, so the index is checked before
    // a plane is picked.
    VORN_REQUIRE(channel < kNumColorChannels + image.extra_channels.size());
    plane = channel < kNumColorChannels ? &image.color[channel]
                                        : &image.extra_channels[channel - kNumColorChannels];
    VORN_REQUIRE(image.x0 == 0 && image.y0 == 0);
    // A larger background is fine; a smaller one would be read past its end, as rows are clipped
    // only to the canvas.
    VORN_REQUIRE(plane->xsize() >= canvas_.size.xsize && plane->ysize() >= canvas_.size.ysize);
  }
  backgrounds_.push_back(plane);
  return Status::Ok();
}

Status StageBlending::RenderRow(StageRows rows, const RowSegment& segment) {
  // Signed arithmetic, because the frame may start left of or above the canvas. With `frame_x0` at
  // -10, a segment of 16 at x = 8 starts at -2, so on a wide canvas `x0` is 0 and `x1` is 14.
  const int64_t y = canvas_.frame_y0 + static_cast<int64_t>(segment.y);
  const int64_t start = canvas_.frame_x0 + static_cast<int64_t>(segment.x);
  const int64_t x0 = std::max<int64_t>(start, 0);
  const int64_t x1 = std::min(start + static_cast<int64_t>(segment.xsize),
                              static_cast<int64_t>(canvas_.size.xsize));
  // Nothing of the segment is visible, so its samples stay as they are.
  if (x0 >= x1 || y < 0 || y >= static_cast<int64_t>(canvas_.size.ysize)) return Status::Ok();

  const float** const background = background_rows_.ForThread(segment.thread);
  float** const layer = layer_rows_.ForThread(segment.thread);
  for (size_t c = 0; c < backgrounds_.size(); ++c) {
    const FloatPlane* plane = backgrounds_[c];
    background[c] = plane ? plane->Row(static_cast<size_t>(y)) + x0 : zeros_.data();
    // Skips the samples cut off on the left, 2 in the example above. The zeros need no such
    // offset, being all alike.
    layer[c] = rows[c].In() + (x0 - start);
  }
  // The layer is passed twice because the stage works in place: the result replaces the frame's
  // own samples.
  return BlendRowChannels({background, layer, layer}, static_cast<size_t>(x1 - x0), ops_,
                          extra_channels_, &scratch_[segment.thread]);
}

// The segment is already in canvas coordinates, so no frame offset is added. No blend operation
// runs, as there is no layer here: the background is copied as it is, or zeros where the slot is
// empty.
void StageBlending::RenderRowOutsideFrame(StageRows rows, const RowSegment& segment) const {
  for (size_t c = 0; c < backgrounds_.size(); ++c) {
    if (backgrounds_[c] != nullptr) {
      std::copy_n(backgrounds_[c]->Row(segment.y) + segment.x, segment.xsize, rows[c].In());
    } else {
      std::fill_n(rows[c].In(), segment.xsize, 0.0f);
    }
  }
}

}  // namespace

// Does not return null for unsuitable backgrounds; that failure shows up in InitStatus when the
// chain is created.
std::unique_ptr<RenderStage> MakeStageBlending(const VornMemoryManager* memory,
                                               const FrameHeader& header,
                                               const ReferenceSlots& slots) {
  return std::make_unique<StageBlending>(memory, header, slots);
}

}  // namespace vorn
