// Decodes one frame from its sections, in whatever order and batches they arrive.
//
//   FrameDecoder decoder(state, headers, runner);
//   VORN_TRY(decoder.BeginFrame(reader, &output, /*is_preview=*/false));
//   VORN_TRY(decoder.SetUpFrameOutput());
//   while (!decoder.HasAllSections()) VORN_TRY(decoder.DecodeSectionBatch(next_sections));
//   VORN_TRY(decoder.CompleteFrame());

#pragma once

#include <vorn/decode.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/base/bit_reader.h"
#include "vorn/base/parallel.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"
#include "vorn/frame/frame_decoding_state.h"
#include "vorn/frame/frame_modular_decoder.h"
#include "vorn/frame/frame_toc.h"
#include "vorn/frame/group_decode_cache.h"
#include "vorn/frame/pipeline_options.h"
#include "vorn/headers/codestream_headers.h"
#include "vorn/headers/frame_header.h"
#include "vorn/headers/image_with_metadata.h"

namespace vorn {

enum class SectionStatus {
  kDone,
  // Something that it depends on is missing: offer it again, from its start.
  kSkipped,
  // A section with this id was consumed before.
  kDuplicate,
  // The LF global section ended early: offer it again with more bytes.
  kPartial,
};

struct SectionInput {
  // Over exactly the section's bytes. The caller closes it afterwards, to learn of an overrun.
  BitReader reader;
  uint32_t id = 0;
  // For the caller's use.
  size_t index = 0;
  // Set by DecodeSectionBatch.
  SectionStatus status = SectionStatus::kSkipped;
};

class FrameDecoder {
 public:
  static constexpr uint32_t kNoProgressionPoint = UINT32_MAX;

  // `state` and `headers` must outlive the decoder.
  FrameDecoder(FrameDecodingState& state, const CodestreamHeaders& headers, RunnerHandle runner,
               bool whole_frame_pipeline = false);

  // Reads the frame header and the table of contents, and leaves `reader` at the first section. May
  // be repeated after NeedsInput. The frame is decoded into `output` unless the state's
  // `image_output` has a target; into its JPEG data, if it has any.
  Status BeginFrame(BitReader& reader, ImageWithMetadata* output, bool is_preview);

  // Needed only if sections follow. It clears the state's `image_output`; whatever that holds when
  // lf_finished() turns true receives the frame.
  Status SetUpFrameOutput();

  // Both are on by default.
  void SetCoalescing(bool on) { options_.coalescing = on; }
  void SetRenderSpotColors(bool on) { options_.render_spot_colors = on; }

  // Makes batches stop at the steps of that detail. Returns the detail in force, which is none for
  // frames that cannot be shown step by step.
  VornProgressiveDetail SetProgressionPoints(VornProgressiveDetail requested);

  // Decodes those of the sections whose turn has come. After a failure the frame is lost.
  Status DecodeSectionBatch(Span<SectionInput> sections);

  // Renders what is there of an unfinished frame. Needs lf_finished(), and fails for a frame that
  // is blended.
  Status Flush();

  // Renders what is left and saves the frame for reference. Needs HasAllSections().
  Status CompleteFrame();

  const FrameHeader& header() const { return header_; }
  const FrameSizes& sizes() const { return sizes_; }
  // In stream order.
  const std::vector<TocEntry>& toc() const { return toc_; }
  uint64_t section_bytes() const { return section_bytes_; }

  bool lf_finished() const { return lf_finished_; }
  bool HasAllSections() const;

  // The number of passes that every group has.
  uint32_t NumCompletePasses() const;

  // The next such number at which batches stop, or kNoProgressionPoint.
  uint32_t NextProgressionPoint() const;

  // The saved frames that this one reads, as in FrameHeader::SavedSlotMask. Known between the last
  // section and CompleteFrame, and 0 at other times.
  uint32_t ReferencedSlotMask() const;

 private:
  class Batch;

  Status DecodeLfGlobal(BitReader& reader);
  Status DecodeLfGroups(const Batch& batch);
  Status DecodeLfGroup(size_t lf_group, BitReader& reader);
  Status FinishLf();
  Status DecodeHfGlobal(BitReader& reader);
  Status DecodePassGroups(const Batch& batch);

  FrameDecodingState& state_;
  const RunnerHandle runner_;
  PipelineOptions options_;
  FrameHeader header_;
  FrameSizes sizes_;
  std::vector<TocEntry> toc_;
  uint64_t section_bytes_ = 0;
  bool lf_finished_ = false;
};

// Decodes the frame at the start of `bytes` into `output`, and returns its size in bytes. The
// state's `output_color` must be initialised.
ValueOrStatus<size_t> DecodeFrameFromBuffer(FrameDecodingState& state,
                                            const CodestreamHeaders& headers, ByteSpan bytes,
                                            RunnerHandle runner, ImageWithMetadata* output,
                                            bool whole_frame_pipeline = false);

}  // namespace vorn
