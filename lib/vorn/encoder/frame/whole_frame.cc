/*
 * Encodes all sections of a frame into memory, reorders them if the centre goes first, and builds
 * the header and table of contents. After that it hands the sink the auxiliary frames, the head
 * and the sections, in this order.
 */
#include "vorn/encoder/frame/whole_frame.h"

#include <utility>
#include <vector>

#include "vorn/encoder/frame/frame_core.h"
#include "vorn/encoder/frame/section_order.h"
#include "vorn/encoder/frame/toc_writer.h"

namespace vorn {
namespace {

std::vector<BitWriter> Permute(std::vector<BitWriter> sections, Span<const uint32_t> permutation) {
  std::vector<BitWriter> stored(sections.size());
  // The permutation must name each position once, or one section would overwrite another and leave
  // an empty slot.
  for (size_t i = 0; i < sections.size(); ++i) stored[permutation[i]] = std::move(sections[i]);
  return stored;
}

}  // namespace

Status EncodeFrameWhole(const FrameJob& job, OutputSink& sink) {
  const EncodingParams& params = job.params();
  job.state.num_histogram_sets = 1;
  VORN_TRY_ASSIGN(std::vector<BitWriter> sections,
                  EncodeFrameCore(job, {0, 0, job.input.width(), job.input.height()}));

  std::vector<uint32_t> permutation;
  // With a single section there is nothing to reorder. The permutation then stays empty, which the
  // table of contents records as the natural order.
  if (params.center_first != Override::kOff && sections.size() > 1) {
    VORN_TRY_ASSIGN(permutation, CenterFirstPermutation(job.state.sizes, job.num_passes(),
                                                        params.center_x, params.center_y));
    // Has to happen before the table of contents is written, because its lengths follow the order
    // of the stream.
    sections = Permute(std::move(sections), permutation);
  }
  BitWriter head(job.state.memory);
  VORN_TRY(WriteFieldBundle(job.header, head, StatsLayer::kHeaders, job.stats));
  VORN_TRY(WriteTocWithPermutation(sections, permutation, head, job.stats));

  for (const BitWriter& frame : job.state.aux_frames) VORN_TRY(sink.Write(frame.Bytes()));
  VORN_TRY(sink.Write(head.Bytes()));
  for (BitWriter& section : sections) {
    VORN_TRY(sink.Write(section.Bytes()));
    // The sink may have kept a copy.
    section = BitWriter();
  }
  return Status::Ok();
}

}  // namespace vorn
