/*
 * Gathers the channel data of all groups in frame-sized images with margins and, when the last
 * group has been submitted, sends copies of them through the chain, one stage at a time. A stage
 * reads the current images; the channels for which it makes new rows get new images, and the
 * others pass on in place. After a stage that reports a canvas geometry, all channels move onto a
 * canvas of that size, which later stages then see. Setup must run first, since it allocates the
 * inputs and the flags that the submission count relies on.
 */
#include "vorn/render/whole_frame_pipeline.h"

#include <algorithm>

#include "vorn/base/integer_math.h"
#include "vorn/base/plane_ops.h"
#include "vorn/base/simd.h"

namespace vorn {
namespace {

// Room for the context of any stage, and for what the largest enlargement makes of a last vector.
constexpr ptrdiff_t kMargin = kLanes << kMaxStageShift;

// By channel.
using Images = std::vector<FloatPlane>;

ValueOrStatus<FloatPlane> CreateImage(const VornMemoryManager* memory, ChannelSize size) {
  VORN_TRY_ASSIGN(FloatPlane image,
                  FloatPlane::Create(memory, size.xsize + 2 * kMargin, size.ysize + 2 * kMargin));
  ZeroFillPlane(&image);
  return image;
}

// Takes coordinates without the margin: both y and the index into the result may go down to
// -kMargin.
float* ImageRow(FloatPlane& image, ptrdiff_t y) { return image.Row(y + kMargin) + kMargin; }

// Sources lie inside the image, where each sample is only copied onto itself, so the order of the
// rows does not matter.
void MirrorIntoMargins(const StageShape& shape, ChannelSize size, FloatPlane& image) {
  const auto xsize = static_cast<ptrdiff_t>(size.xsize);
  const auto ysize = static_cast<ptrdiff_t>(size.ysize);
  for (ptrdiff_t y = -shape.border_y; y < ysize + shape.border_y; ++y) {
    const float* from = ImageRow(image, MirrorCoordinate(y, ysize));
    float* to = ImageRow(image, y);
    for (ptrdiff_t x = -shape.border_x; x < xsize + shape.border_x; ++x) {
      to[x] = from[MirrorCoordinate(x, xsize)];
    }
  }
}

Status RunStage(const StageChain::Link& link, size_t thread, Images& images) {
  const StageShape& shape = link.stage->shape();
  const ChannelSize enlarged = {link.size.xsize << shape.shift_x, link.size.ysize << shape.shift_y};
  Images outputs(images.size());
  for (const auto [c, use] : link.channels) {
    // Other channels get no output: whatever the stage does to them through the input rows stays
    // in images[c].
    if (use != StageChannelUse::kNewRow) continue;
    MirrorIntoMargins(shape, link.size, images[c]);
    VORN_TRY_ASSIGN(outputs[c], CreateImage(images[c].memory(), enlarged));
  }

  std::vector<ChannelRows> rows(images.size());
  for (size_t y = 0; y < link.size.ysize; ++y) {
    for (const auto [c, use] : link.channels) {
      for (int dy = -shape.border_y; dy <= shape.border_y; ++dy) {
        rows[c].SetIn(dy, ImageRow(images[c], y + dy));
      }
      if (use != StageChannelUse::kNewRow) continue;
      for (size_t k = 0; k < size_t{1} << shape.shift_y; ++k) {
        // With shift_y = 1, input row 3 makes output rows 6 and 7.
        rows[c].out[k] = ImageRow(outputs[c], (y << shape.shift_y) + k);
      }
    }
    VORN_TRY(link.stage->RenderRow(rows, {0, y, link.size.xsize, thread}));
  }

  // Swapped only after the last row, since each row also reads its neighbours within border_y from
  // the old images.
  for (const auto [c, use] : link.channels) {
    if (use == StageChannelUse::kNewRow) images[c] = std::move(outputs[c]);
  }
  return Status::Ok();
}

void PasteVisiblePart(FloatPlane& frame, ChannelSize frame_size, const CanvasGeometry& geometry,
                      FloatPlane& canvas) {
  // As unsigned, a negative value becomes huge, so one comparison checks both ends. With frame_x0
  // = -3, columns 0 to 2 are skipped and column 3 lands on canvas column 0.
  const auto is_below = [](int64_t value, size_t limit) {
    return static_cast<uint64_t>(value) < limit;
  };
  for (size_t y = 0; y < frame_size.ysize; ++y) {
    const int64_t canvas_y = geometry.frame_y0 + static_cast<int64_t>(y);
    if (!is_below(canvas_y, geometry.size.ysize)) continue;
    float* to = ImageRow(canvas, static_cast<ptrdiff_t>(canvas_y));
    for (size_t x = 0; x < frame_size.xsize; ++x) {
      const int64_t canvas_x = geometry.frame_x0 + static_cast<int64_t>(x);
      if (is_below(canvas_x, geometry.size.xsize)) to[canvas_x] = ImageRow(frame, y)[x];
    }
  }
}

// The stage is handed whole canvas rows first and the frame is pasted over them; the other way
// round, the stage could overwrite the frame. The pasted extent is the size before the stage, so a
// stage with a geometry must not enlarge.
Status MoveOntoCanvas(const StageChain::Link& link, const CanvasGeometry& geometry, size_t thread,
                      Images& images) {
  Images canvas(images.size());
  for (size_t c = 0; c < images.size(); ++c) {
    VORN_TRY_ASSIGN(canvas[c], CreateImage(images[c].memory(), geometry.size));
  }
  std::vector<ChannelRows> rows(images.size());
  for (size_t y = 0; y < geometry.size.ysize; ++y) {
    for (size_t c = 0; c < images.size(); ++c) rows[c].SetIn(0, ImageRow(canvas[c], y));
    link.stage->RenderRowOutsideFrame(rows, {0, y, geometry.size.xsize, thread});
  }
  for (size_t c = 0; c < images.size(); ++c) {
    PasteVisiblePart(images[c], link.size, geometry, canvas[c]);
  }
  images = std::move(canvas);
  return Status::Ok();
}

}  // namespace

Status WholeFramePipeline::Setup() {
  inputs_.resize(chain_.NumChannels());
  for (size_t c = 0; c < inputs_.size(); ++c) {
    VORN_TRY_ASSIGN(inputs_[c], CreateImage(memory_, PaddedChannelSize(c)));
  }
  VORN_TRY_ASSIGN(submitted_, ManagedArray<bool>::CreateFilled(memory_, sizes_.num_groups));
  return Status::Ok();
}

// The region addresses the plane itself, margins included, hence the offset. Groups write straight
// into the shared image, so the thread plays no part.
PlaneRegion WholeFramePipeline::GroupInputBuffer(size_t group, size_t /*thread*/, size_t channel) {
  const Rect rect = GroupRectInChannel(group, channel);
  return {&inputs_[channel], {rect.x0 + kMargin, rect.y0 + kMargin, rect.xsize, rect.ysize}};
}

// A repeated group is not counted: of the submissions 0, 1, 1, 2 to a frame of three groups, the
// last one renders. Its caller also receives the errors of the stages.
Status WholeFramePipeline::RenderGroup(size_t group, size_t thread) {
  if (std::exchange(submitted_[group], true)) return Status::Ok();
  // The atomic increment lets just one caller see the full count.
  if (++num_submitted_ < sizes_.num_groups) return Status::Ok();
  num_submitted_ = 0;
  std::fill(submitted_.begin(), submitted_.end(), false);
  return RenderFrame(thread);
}

// The images are dropped at the end, so finished pixels leave only through the stages themselves.
Status WholeFramePipeline::RenderFrame(size_t thread) {
  // The inputs stay as they are, for groups that are submitted again.
  Images images(inputs_.size());
  for (size_t c = 0; c < images.size(); ++c) {
    VORN_TRY_ASSIGN(images[c], Clone(inputs_[c]));
  }
  for (const StageChain::Link& link : chain_.links()) {
    VORN_TRY(RunStage(link, thread, images));
    if (const auto geometry = link.stage->FullImageGeometry()) {
      VORN_TRY(MoveOntoCanvas(link, *geometry, thread, images));
    }
  }
  return Status::Ok();
}

}  // namespace vorn
