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
#include <optional>
#include <vector>

#include "vorn/base/bit_reader.h"
#include "vorn/base/function_ref.h"
#include "vorn/base/parallel.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"
#include "vorn/frame/frame_decoding_state.h"
#include "vorn/frame/frame_modular_decoder.h"
#include "vorn/frame/frame_toc.h"
#include "vorn/frame/global_sections.h"
#include "vorn/frame/group_decode_cache.h"
#include "vorn/frame/group_lf_smoothing.h"
#include "vorn/frame/jpeg_frame_output.h"
#include "vorn/frame/pipeline_options.h"
#include "vorn/frame/section_schedule.h"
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
  FrameDecoder(const FrameDecoder&) = delete;
  FrameDecoder& operator=(const FrameDecoder&) = delete;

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
  enum class Phase { kAwaitHeader, kHeaderRead, kDecoding };

  void CountFrame();

  // The batch's section with this id, or null.
  SectionInput* Offered(size_t id) const { return offered_[id]; }
  Status SortById(Span<SectionInput> sections);
  Status DecodeOfferedSections();

  Status DecodeLfGlobal(BitReader& reader);
  bool CanOverlapLfWithPassGroups() const;
  Status DecodeLfWithPassGroups();
  std::vector<SectionTask> OrderLfAndPassGroupTasks(bool hf_global,
                                                    FunctionRef<bool(size_t group)> has_passes,
                                                    bool one_thread) const;
  Status DecodeLfGroups();
  Status DecodeLfGroup(size_t lf_group, BitReader& reader);
  bool lf_group_done(size_t lf_group) const;

  Status BuildPipeline();
  bool SmoothsLf() const;
  bool NeedsLfOfGroupFinished() const;
  Status FinishLfOfGroup(size_t group, size_t slot);
  Status FinishLf();
  void MarkLfFinished();

  // The coefficient orders get room for `room_kinds` at first.
  Status DecodeHfGlobal(BitReader& reader, uint32_t room_kinds);
  Status PrepareAllKinds();

  Status DecodePassGroups();
  size_t CountOfferedPasses(size_t group, size_t end_pass) const;
  Status DecodeOfferedPasses(size_t group, size_t slot, size_t end_pass);
  Status ForEachGroup(FunctionRef<Status(size_t group, size_t slot)> task);
  Status PrepareGroupStorage(size_t num_slots);
  Status DecodePassGroup(size_t group, size_t slot, Span<BitReader* const> readers,
                         bool force_draw);

  uint32_t num_passes() const { return header_.passes.num_passes; }

  FrameDecodingState& state_;
  SharedFrameState& shared_;
  const RunnerHandle runner_;
  PipelineOptions options_;
  ImageWithMetadata* output_ = nullptr;
  Phase phase_ = Phase::kAwaitHeader;

  FrameHeader header_;
  FrameSizes sizes_;
  SectionLayout layout_;
  std::vector<TocEntry> toc_;
  uint64_t section_bytes_ = 0;

  FrameModularDecoder modular_;
  KindPreparation kind_preparation_;
  std::optional<JpegFrameOutput> jpeg_output_;
  // By slot; see RunGroupsInSlots.
  std::vector<GroupDecodeCache> caches_;
  GroupLfSmoothing lf_smoothing_;
  std::vector<GroupLfSmoothing::Scratch> lf_smoothing_scratch_;

  bool pause_after_lf_ = false;
  // Numbers of passes, ascending.
  std::vector<uint32_t> pause_points_;

  // Both by section id. Sections are offered for the length of one batch.
  std::vector<SectionInput*> offered_;
  std::vector<bool> consumed_;
  bool lf_global_done_ = false;
  size_t lf_groups_done_ = 0;
  // By LF group, once it is done: the transform kinds in it.
  std::vector<uint32_t> lf_group_kinds_;
  bool lf_finished_ = false;
  bool hf_global_done_ = false;
  // By group.
  std::vector<uint8_t> passes_decoded_;
};

// Decodes the frame at the start of `bytes` into `output`, and returns its size in bytes. The
// state's `output_color` must be initialised.
ValueOrStatus<size_t> DecodeFrameFromBuffer(FrameDecodingState& state,
                                            const CodestreamHeaders& headers, ByteSpan bytes,
                                            RunnerHandle runner, ImageWithMetadata* output,
                                            bool whole_frame_pipeline = false);

}  // namespace vorn
