/*
 * Runs a chain of stages over a rectangle one row at a time, keeping intermediate rows in small
 * rings instead of whole planes. Allocate must come first, then SetInput for the input channels,
 * then RenderRect. RenderRect works out each stage's area and decides when its next row is due;
 * RenderNextRow points the stage at its rows and calls it. Canvas parts that the frame does not
 * cover take a separate path, RenderOutsideFrame, which uses one scratch row per channel and no
 * rings.
 */
#include "vorn/render/rect_renderer.h"

#include <algorithm>
#include <cstdint>

#include "vorn/base/integer_math.h"
#include "vorn/base/simd.h"

namespace vorn {
namespace {

constexpr size_t kOutsideStride = RectRenderer::kOutsideSegmentXSize + kRowMargin;

// Samples from one ring row to the next. With four lanes, a width of 256 and a shift of 1, this is
// 128 + 5 = 133, rounded up to 136, plus a margin on either side.
size_t RingStride(const RowPlan::Ring& ring, size_t max_rect_xsize) {
  // In a subsampled ring the rectangle may start inside a vector, and end inside a sample.
  return RoundUpTo((max_rect_xsize >> ring.shift.x) + kLanes + 1, kLanes) + 2 * ring.margin;
}

// The part of `inner`, whose origin is at (x, y) of `outer`, that lies within `outer`; in the
// coordinates of `outer`.
Rect Overlap(ChannelSize outer, ChannelSize inner, int64_t x, int64_t y) {
  const auto clamp = [](int64_t value, size_t limit) {
    return static_cast<size_t>(std::clamp<int64_t>(value, 0, static_cast<int64_t>(limit)));
  };
  // Both ends are clamped, so the size cannot go below 0. With an outer width of 100, an inner
  // width of 50 at x = -20 gives columns 0 to 30, and at x = 120 gives an empty range at 100.
  const size_t x0 = clamp(x, outer.xsize);
  const size_t y0 = clamp(y, outer.ysize);
  return {x0, y0, clamp(x + static_cast<int64_t>(inner.xsize), outer.xsize) - x0,
          clamp(y + static_cast<int64_t>(inner.ysize), outer.ysize) - y0};
}

// Fills in the columns beyond the channel's edges that a segment needs. `row` points at its start.
void MirrorColumns(const RowSegment& segment, size_t channel_xsize, int border, float* row) {
  const auto x0 = static_cast<ptrdiff_t>(segment.x);
  const auto x1 = static_cast<ptrdiff_t>(segment.x + segment.xsize);
  const auto size = static_cast<ptrdiff_t>(channel_xsize);
  // Indices are relative to the segment's start, hence negative to its left. Away from the
  // channel's edges neither loop runs.
  for (ptrdiff_t x = x0 - border; x < 0; ++x) row[x - x0] = row[MirrorCoordinate(x, size) - x0];
  for (ptrdiff_t x = size; x < x1 + border; ++x) row[x - x0] = row[MirrorCoordinate(x, size) - x0];
}

void PrepareInputRows(const StageChain::Link& link, const RowSegment& segment,
                      const RowView& source, ChannelRows* rows) {
  const StageShape shape = link.stage->shape();
  const auto y = static_cast<ptrdiff_t>(segment.y);
  const auto ysize = static_cast<ptrdiff_t>(link.size.ysize);
  // Rows above or below the channel are not copied: their pointers lead to the mirrored row, so
  // one row in memory can serve several values of dy.
  for (int dy = -shape.border_y; dy <= shape.border_y; ++dy) {
    rows->SetIn(dy, source.At(segment.x, MirrorCoordinate(y + dy, ysize)));
  }
  // Inside the channel the neighbouring columns are real samples, and nothing needs filling in.
  if (segment.x != 0 && segment.x + segment.xsize + shape.border_x <= link.size.xsize) return;
  for (int dy = -shape.border_y; dy <= shape.border_y; ++dy) {
    // This writes into the source's own rows, so they must be writable and have margins of at
    // least border_x.
    MirrorColumns(segment, link.size.xsize, shape.border_x, rows->In(dy));
  }
}

void PrepareOutputRows(const StageShape& shape, const RowSegment& segment, const RowView& target,
                       ChannelRows* rows) {
  // An upsampling stage makes several rows from one: with shift_y = 1, input row 5 gives output
  // rows 10 and 11.
  for (size_t k = 0; k < size_t{1} << shape.shift_y; ++k) {
    rows->out[k] = target.At(segment.x << shape.shift_x, (segment.y << shape.shift_y) + k);
  }
}

}  // namespace

Status RectRenderer::Allocate(const VornMemoryManager* memory, size_t max_rect_xsize) {
  const size_t num_channels = chain_->NumChannels();
  VORN_TRY_ASSIGN(rows_, ManagedArray<ChannelRows>::CreateFilled(memory, num_channels));
  VORN_TRY_ASSIGN(progress_, ManagedArray<Progress>::Create(memory, plan_->steps.size()));
  // The views of the channels come first, set by SetInput, and those of the rings follow in the
  // plan's order. The source and target numbers in the plan index this array.
  VORN_TRY_ASSIGN(buffers_,
                  ManagedArray<RowView>::Create(memory, num_channels + plan_->rings.size()));
  if (chain_->canvas()) {
    VORN_TRY_ASSIGN(outside_samples_, ManagedArray<float>::CreateFilled(
                                          memory, kRowMargin + num_channels * kOutsideStride));
  }

  uint64_t num_samples = 0;
  for (const RowPlan::Ring& ring : plan_->rings) {
    // Widened before multiplying, so that the product is computed in 64 bits.
    num_samples += uint64_t{ring.num_rows} * RingStride(ring, max_rect_xsize);
  }
  // Zeroed, because spare lanes read the margins and arbitrary bits can be slow to compute with.
  VORN_TRY_ASSIGN(ring_samples_, ManagedArray<float>::CreateFilled(memory, num_samples));
  float* next = ring_samples_.data();
  RowView* view = buffers_.data() + num_channels;
  for (const RowPlan::Ring& ring : plan_->rings) {
    const size_t stride = RingStride(ring, max_rect_xsize);
    *view++ = {next, 0, 0, stride, ring.num_rows - 1};
    next += ring.num_rows * stride;
  }
  return Status::Ok();
}

Rect RectRenderer::StageArea(size_t stage, const Rect& rect) const {
  if (stage >= chain_->NumFrameStages()) {
    const CanvasGeometry& canvas = *chain_->canvas();
    // The canvas as seen from the frame: with frame_x0 = -10, a canvas 100 wide covers frame
    // columns 10 to 110. An empty overlap may still have rows, so it is replaced as a whole.
    const Rect visible = rect.Intersection(
        Overlap(chain_->frame_size(), canvas.size, -canvas.frame_x0, -canvas.frame_y0));
    return visible.empty() ? Rect() : visible;
  }
  const StageChain::Link& link = chain_->links()[stage];
  const Rect area = CoveringRect(rect, link.shift, plan_->steps[stage].lead, link.size);
  // Starts on a whole vector while the right end stays put: with four lanes, columns 6 to 20
  // become 4 to 20.
  const size_t x0 = area.x0 / kLanes * kLanes;
  return {x0, area.y0, area.x1() - x0, area.ysize};
}

Status RectRenderer::RenderRect(const Rect& rect) {
  const size_t num_stages = plan_->steps.size();
  for (size_t i = 0; i < num_stages; ++i) {
    const Rect area = StageArea(i, rect);
    progress_[i] = {area, area.y0};
  }
  RowView* view = buffers_.data() + chain_->NumChannels();
  // Moves the rings along with the rectangle. Each row begins a margin to the left of the vector
  // that holds the rectangle's first sample.
  for (const RowPlan::Ring& ring : plan_->rings) {
    (view++)->x0 = (rect.x0 >> ring.shift.x) / kLanes * kLanes - ring.margin;
  }

  // For each output row, every stage gets to the row that is its lead further on. Starting above
  // the rectangle lets the stages start one row at a time, so that no ring overflows.
  const auto first_y = static_cast<ptrdiff_t>(rect.y0 - plan_->warm_up_rows);
  // Signed, because the warm-up can start above the frame: with rect.y0 = 0 and 8 warm-up rows, y
  // begins at -8.
  for (ptrdiff_t y = first_y; y < static_cast<ptrdiff_t>(rect.y1()); ++y) {
    for (size_t i = 0; i < num_stages; ++i) {
      const Progress& progress = progress_[i];
      const ptrdiff_t due_y =
          (y >> chain_->links()[i].shift.y) + static_cast<ptrdiff_t>(plan_->steps[i].lead.y);
      // A subsampled stage is due only once for several output rows. With a shift of 1 and a lead
      // of 2, y = 10 and y = 11 both give 7; the first renders row 7, and the second finds next_y
      // at 8 and does nothing.
      if (static_cast<ptrdiff_t>(progress.next_y) == due_y &&
          progress.next_y < progress.area.y1()) {
        VORN_TRY(RenderNextRow(i));
      }
    }
  }
  return Status::Ok();
}

Status RectRenderer::RenderNextRow(size_t stage) {
  const StageChain::Link& link = chain_->links()[stage];
  const Rect& area = progress_[stage].area;
  const size_t y = progress_[stage].next_y++;
  // The last field is true when the stage's previous call in this rectangle was for the row above.
  RowSegment segment = {area.x0, y, area.xsize, thread_, y != area.y0};

  for (const RowPlan::Channel& channel : plan_->steps[stage].channels) {
    const RowView& source = buffers_[channel.source];
    const RowView& target = buffers_[channel.target];
    ChannelRows& rows = rows_[channel.index];
    if (channel.use == StageChannelUse::kNewRow) {
      PrepareInputRows(link, segment, source, &rows);
      PrepareOutputRows(link.stage->shape(), segment, target, &rows);
    } else {
      rows.SetIn(0, target.At(area.x0, y));
      // The stage works in place on the target, so the samples are brought there first and the
      // source stays unchanged.
      if (channel.target != channel.source) {
        std::copy_n(source.At(area.x0, y), area.xsize, rows.In());
      }
    }
  }

  // Must follow the loop above, since the buffers are addressed in frame coordinates. A negative
  // offset wraps around as unsigned and the sum wraps back: column 10 with frame_x0 = -10 becomes
  // 0, and StageArea has left out columns before that.
  if (stage >= chain_->NumFrameStages()) {
    segment.x += static_cast<size_t>(chain_->canvas()->frame_x0);
    segment.y += static_cast<size_t>(chain_->canvas()->frame_y0);
  }
  return link.stage->RenderRow(rows_, segment);
}

Status RectRenderer::RenderOutsideFrame(size_t y0, size_t y1) {
  const CanvasGeometry& canvas = *chain_->canvas();
  const Rect frame = Overlap(canvas.size, chain_->frame_size(), canvas.frame_x0, canvas.frame_y0);
  for (size_t c = 0; c < rows_.size(); ++c) {
    rows_[c].SetIn(0, outside_samples_.data() + kRowMargin + c * kOutsideStride);
  }
  for (size_t y = y0; y < y1; ++y) {
    // A row that meets the frame has a run on each side, and either may be empty. If the frame
    // lies wholly to the right, x0 and x1 both equal the canvas width, and the first run covers
    // the row.
    if (y >= frame.y0 && y < frame.y1()) {
      VORN_TRY(RenderOutsideRun(0, frame.x0, y));
      VORN_TRY(RenderOutsideRun(frame.x1(), canvas.size.xsize, y));
    } else {
      VORN_TRY(RenderOutsideRun(0, canvas.size.xsize, y));
    }
  }
  return Status::Ok();
}

Status RectRenderer::RenderOutsideRun(size_t x0, size_t x1, size_t y) {
  const auto& links = chain_->links();
  for (size_t x = x0; x < x1; x += kOutsideSegmentXSize) {
    const RowSegment segment = {x, y, std::min(x1 - x, kOutsideSegmentXSize), thread_};
    // The last frame stage supplies the samples here in place of the frame, and the canvas stages
    // then treat them as usual. A run of 600 columns goes through in segments of 256, 256 and 88.
    links[chain_->NumFrameStages() - 1].stage->RenderRowOutsideFrame(rows_, segment);
    for (size_t i = chain_->NumFrameStages(); i < links.size(); ++i) {
      VORN_TRY(links[i].stage->RenderRow(rows_, segment));
    }
  }
  return Status::Ok();
}

}  // namespace vorn
