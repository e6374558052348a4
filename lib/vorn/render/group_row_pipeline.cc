/*
 * Renders a frame group by group, each from an input plane with room around it for neighbours'
 * samples. Once a group's plane is filled, its borders go into the strips, the corner flags tell
 * which rectangles now have all their context, and each of those is rendered after the missing
 * samples are loaded around the group. Setup() must come first, since the strip depths determine
 * the margins of the planes.
 */
#include "vorn/render/group_row_pipeline.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "vorn/base/integer_math.h"
#include "vorn/base/simd.h"

namespace vorn {

// The order of the members matters: the plan reads the base class's `chain_`, and the border is
// computed from the plan.
GroupRowPipeline::GroupRowPipeline(const VornMemoryManager* memory, const FrameSizes& sizes,
                                   StageChain chain)
    : StagePipeline(memory, sizes, std::move(chain)),
      plan_(chain_),
      group_border_(FindGroupBorder()),
      input_planes_(memory) {}

Context GroupRowPipeline::FindGroupBorder() const {
  const size_t upsampling = size_t{1} << BaseShift();
  Context border;
  for (size_t c = 0; c < chain_.NumChannels(); ++c) {
    const ChannelShift shift = chain_.InputShift(c);
    const Context context = plan_.input_context[c];
    // Samples become upsampled pixels, then coded ones, rounded up. A context of 3 at shift 1 is 6
    // pixels, or 3 coded pixels if upsampling is 2.
    border.x = std::max(border.x, DivCeil(context.x << shift.x, upsampling));
    border.y = std::max(border.y, DivCeil(context.y << shift.y, upsampling));
  }
  // Rectangles start on whole vectors.
  return {RoundUpTo(border.x, kLanes), border.y};
}

Status GroupRowPipeline::Setup() {
  // With a wider border, the seams on opposite sides of a group would overlap and the size of the
  // interior between them would wrap.
  VORN_REQUIRE(2 * std::max(group_border_.x, group_border_.y) <= sizes_.group_dim);
  VORN_TRY(AllocateBorderStrips());
  return corner_flags_.Init(memory_, sizes_);
}

// A seam reaches the group border into the neighbour, and needs its own context beyond that.
Status GroupRowPipeline::AllocateBorderStrips() {
  strips_.resize(chain_.NumChannels());
  for (size_t c = 0; c < chain_.NumChannels(); ++c) {
    const ChannelShift shift = chain_.InputShift(c);
    const Context context = plan_.input_context[c];
    // For a border of 8, no upsampling, shift 1 and a context of 3, this is 4 + 3 = 7 samples.
    const ChannelSize depth = {DivCeil(group_border_.x << BaseShift(), 1 << shift.x) + context.x,
                               DivCeil(group_border_.y << BaseShift(), 1 << shift.y) + context.y};
    VORN_TRY(strips_[c].Init(memory_, chain_.InputSize(c), FullGroupSize(c), depth));
  }
  return Status::Ok();
}

size_t GroupRowPipeline::MaxRectXSize() const {
  // The widest rectangle is a group joined with the seams on both its sides.
  return std::min((sizes_.group_dim + 2 * group_border_.x) << BaseShift(), sizes_.xsize_upsampled);
}

size_t GroupRowPipeline::MaxSegmentXSize(size_t stage) const {
  const StageChain::Link& link = chain_.links()[stage];
  const size_t overhang = plan_.steps[stage].lead.x + kLanes;
  const size_t in_rect = (MaxRectXSize() >> link.shift.x) + 2 * overhang;
  return std::min(std::max(in_rect, RectRenderer::kOutsideSegmentXSize), link.size.xsize);
}

Context GroupRowPipeline::InputMargin(size_t channel) const {
  const ChannelSize depth = strips_[channel].depth();
  return {RoundUpTo(depth.xsize + kLanes, kRowMargin) + kRowMargin, depth.ysize};
}

Status GroupRowPipeline::AddInputPlane(size_t channel) {
  const ChannelSize group = FullGroupSize(channel);
  const ChannelSize frame = PaddedChannelSize(channel);
  const Context margin = InputMargin(channel);
  VORN_TRY_ASSIGN(FloatPlane plane,
                  FloatPlane::Create(memory_, std::min(group.xsize, frame.xsize) + 2 * margin.x,
                                     std::min(group.ysize, frame.ysize) + 2 * margin.y));
  return input_planes_.PushBack(std::move(plane));
}

Status GroupRowPipeline::AllocateThreadBuffers(size_t num_threads, bool use_group_ids) {
  use_group_ids_ = use_group_ids;
  const uint64_t num_inputs = use_group_ids ? sizes_.num_groups : num_threads;
  // Planes are stored owner by owner, with the channels in order, so the size alone tells which
  // comes next: with 3 channels, plane 7 is channel 1 of owner 2. Later calls add only what is
  // lacking.
  while (input_planes_.size() < num_inputs * chain_.NumChannels()) {
    VORN_TRY(AddInputPlane(input_planes_.size() % chain_.NumChannels()));
  }
  while (renderers_.size() < num_threads) {
    RectRenderer renderer(chain_, plan_, renderers_.size());
    VORN_TRY(renderer.Allocate(memory_, MaxRectXSize()));
    renderers_.push_back(std::move(renderer));
  }
  return Status::Ok();
}

PlaneRegion GroupRowPipeline::GroupInputBuffer(size_t group, size_t thread, size_t channel) {
  const size_t owner = use_group_ids_ ? group : thread;
  const Rect rect = GroupRectInChannel(group, channel);
  const Context margin = InputMargin(channel);
  return {&input_planes_[owner * chain_.NumChannels() + channel],
          {margin.x, margin.y, rect.xsize, rect.ysize}};
}

RowView GroupRowPipeline::InputView(size_t group, size_t thread, size_t channel) {
  const PlaneRegion region = GroupInputBuffer(group, thread, channel);
  const Rect rect = GroupRectInChannel(group, channel);
  // Shifts the origin so that channel coordinates work on the plane: for a group at column 256 and
  // a margin of 32 it is 224, and column 256 falls on plane column 32.
  return {region.plane->Row(0), rect.x0 - region.rect.x0, rect.y0 - region.rect.y0,
          region.plane->stride()};
}

Status GroupRowPipeline::RenderGroup(size_t group, size_t thread) {
  // This must precede MarkGroupDone(), after which another thread may read these samples from the
  // strips.
  for (size_t c = 0; c < chain_.NumChannels(); ++c) {
    strips_[c].SaveGroupBorders(GroupRectInChannel(group, c), InputView(group, thread, c));
  }
  for (const Rect& rect : corner_flags_.MarkGroupDone(group, group_border_.x, group_border_.y)) {
    VORN_TRY(RenderRect(rect, group, thread));
  }
  return chain_.canvas() ? RenderShareOfCanvas(group, thread) : Status::Ok();
}

Status GroupRowPipeline::RenderRect(const Rect& coded_rect, size_t group, size_t thread) {
  const int shift = BaseShift();
  // Scaling can overshoot the frame: at shift 1, 101 coded columns become 202 where the frame may
  // have 201.
  const Rect rect = Rect{coded_rect.x0 << shift, coded_rect.y0 << shift, coded_rect.xsize << shift,
                         coded_rect.ysize << shift}
                        .ClippedTo(sizes_.xsize_upsampled, sizes_.ysize_upsampled);
  for (size_t c = 0; c < chain_.NumChannels(); ++c) {
    const RowView samples = InputView(group, thread, c);
    const Rect needed =
        CoveringRect(rect, chain_.InputShift(c), plan_.input_context[c], chain_.InputSize(c));
    // Only samples outside the group are copied, so the group's own stay intact for the next
    // rectangle. The interior needs none.
    strips_[c].LoadGroupBorders(GroupRectInChannel(group, c), needed, samples);
    renderers_[thread].SetInput(c, samples);
  }
  return renderers_[thread].RenderRect(rect);
}

// The canvas around the frame depends on no group, so each takes an equal share of its rows.
Status GroupRowPipeline::RenderShareOfCanvas(size_t group, size_t thread) {
  // Each share ends where the next begins, so rounding leaves no gap or overlap: 10 rows among 3
  // groups split at 0, 3, 6 and 10. The product is taken in 64 bits to keep it from overflowing a
  // 32-bit size_t.
  const auto first_row = [this](uint64_t share) {
    return static_cast<size_t>(share * chain_.canvas()->size.ysize / sizes_.num_groups);
  };
  return renderers_[thread].RenderOutsideFrame(first_row(group), first_row(group + 1));
}

}  // namespace vorn
