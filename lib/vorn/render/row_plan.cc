/*
 * Works out, before rendering, how far each stage runs ahead and which buffers it reads and
 * writes. One backward sweep over the chain turns the borders of later stages into leads. A
 * forward sweep then hands out rings, whose sizes and margins depend on those leads, so the two
 * passes cannot be swapped.
 */
#include "vorn/render/row_plan.h"

#include <algorithm>

#include "vorn/base/integer_math.h"
#include "vorn/base/simd.h"

namespace vorn {
namespace {

// The shape applies only to the channels that get new rows.
StageShape ShapeFor(const StageChain::Link& link, StageChannelUse use) {
  return use == StageChannelUse::kNewRow ? link.stage->shape() : StageShape();
}

}  // namespace

// The maximum keeps the unsigned subtraction from wrapping at the left and top edges. With a shift
// of 1 and a context of 3, columns 8 to 24 start at 4 - 3 = 1 and end at 12 + 3 = 15.
Rect CoveringRect(const Rect& rect, ChannelShift shift, Context context, ChannelSize channel) {
  const size_t x0 = std::max(rect.x0 >> shift.x, context.x) - context.x;
  const size_t y0 = std::max(rect.y0 >> shift.y, context.y) - context.y;
  const ChannelSize end = shift.Reduce({rect.x1(), rect.y1()});
  const Rect grown = {x0, y0, end.xsize + context.x - x0, end.ysize + context.y - y0};
  return grown.ClippedTo(channel.xsize, channel.ysize);
}

RowPlan::RowPlan(const StageChain& chain)
    : steps(chain.links().size()), input_context(chain.NumChannels()) {
  FindLeads(chain);
  AssignBuffers(chain);
}

// Walks backwards; `input_context` holds what the rest of the chain needs of each channel.
void RowPlan::FindLeads(const StageChain& chain) {
  for (size_t i = steps.size(); i-- > 0;) {
    const StageChain::Link& link = chain.links()[i];
    Context& lead = steps[i].lead;
    for (const auto [c, use] : link.channels) {
      const StageShape shape = ShapeFor(link, use);
      lead.x = std::max(lead.x, DivCeil(input_context[c].x, 1 << shape.shift_x));
      lead.y = std::max(lead.y, DivCeil(input_context[c].y, 1 << shape.shift_y));
    }
    // A second loop, because the lead must first be the largest over all the stage's channels.
    for (const auto [c, use] : link.channels) {
      const StageShape shape = ShapeFor(link, use);
      input_context[c] = {lead.x + shape.border_x, lead.y + shape.border_y};
    }
    // A stage starts `lead.y` rows above the rectangle and also runs that many ahead, hence twice
    // the lead.
    warm_up_rows = std::max(warm_up_rows, 2 * lead.y << link.shift.y);
  }
}

void RowPlan::AssignBuffers(const StageChain& chain) {
  const size_t num_inputs = chain.NumChannels();
  struct Latest {
    size_t buffer;
    // How far a ring's writer can be ahead of the output, plus one.
    size_t rows_written;
  };
  std::vector<Latest> latest(num_inputs);
  for (size_t c = 0; c < num_inputs; ++c) latest[c] = {c, 0};

  for (size_t i = 0; i < steps.size(); ++i) {
    const StageChain::Link& link = chain.links()[i];
    const Context lead = steps[i].lead;
    for (const auto [c, use] : link.channels) {
      const StageShape shape = ShapeFor(link, use);
      const size_t source = latest[c].buffer;
      const bool reads_ring = source >= num_inputs;
      if (reads_ring) {
        // If a row-doubling stage leads by 1, it has written (1 + 1) * 2 = 4 rows; a reader with
        // no lead and a border of 1 then needs 4 - 0 + 1 = 5 alive, so the ring gets 8.
        const size_t rows_alive = latest[c].rows_written - lead.y + shape.border_y;
        size_t& num_rows = rings[source - num_inputs].num_rows;
        num_rows = std::max(num_rows, size_t{1} << CeilLog2(rows_alive));
      }
      // In-place work on a ring stays there, so `latest` keeps describing the ring's first writer.
      if (use == StageChannelUse::kNewRow || (use == StageChannelUse::kInPlace && !reads_ring)) {
        latest[c] = {num_inputs + rings.size(), (lead.y + 1) << shape.shift_y};
        // Segments grow to whole vectors at both ends.
        const size_t overhang = (lead.x + kLanes) << shape.shift_x;
        rings.push_back({use == StageChannelUse::kNewRow ? link.OutputShift() : link.shift,
                         RoundUpTo(overhang + kRowMargin, kLanes), size_t{1} << shape.shift_y});
      }
      steps[i].channels.push_back({c, use, source, latest[c].buffer});
    }
  }
}

}  // namespace vorn
