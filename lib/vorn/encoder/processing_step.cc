/*
 * Moves queue entries to the output sink: boxes, ordinary frames and frames of the fast lossless
 * path. Ahead of the first entry the codestream headers are encoded into `pending_headers`, where
 * they wait until a box of their own or the first frame carries them out. `codestream_size` counts
 * headers and frames but not container bytes, and gives the frame index its offsets. An error
 * while preparing the headers is not kept, so the call can be repeated; an error while writing an
 * entry stays in `fatal_error`.
 */
#include "vorn/encoder/processing_step.h"

#include "vorn/encoder/encoder_error.h"
#include "vorn/encoder/frame/frame_encoder.h"
#include "vorn/entropy/encode/icc_stream_writer.h"

namespace vorn {
namespace {

ValueOrStatus<PaddedBytes> EncodeHeaders(const VornMemoryManager* memory, CodestreamHeaders headers,
                                         EncoderStatsRecord* stats) {
  BitWriter writer(memory);
  VORN_TRY(WriteCodestreamHeaders(headers, writer, stats));
  const ColorEncoding& color = headers.metadata.color_encoding;
  if (color.want_icc)
    VORN_TRY(WriteIccStream(color.icc.span(), writer, StatsLayer::kHeaders, stats));
  // Frames start on a byte boundary. Padding takes at most 7 bits, which the budget of 8 covers:
  // after 13 bits, 3 zero bits follow.
  VORN_TRY(writer.WriteWithBudget(8, StatsLayer::kHeaders, stats, [&] {
    writer.ZeroPadToByte();
    return Status::Ok();
  }));
  return std::move(writer).TakeBytes();
}

// Writes nothing yet, so the application may mend a refusal and try again.
VornEncoderError PrepareHeaders(VornEncoder& encoder) {
  EncodeJob& job = encoder.job;
  VORN_ENC_REQUIRE(MISUSE, job.image.basic_info_set() && job.image.FitsLevel(job.codestream_level));
  // The first entry may be a box or a fast frame. Neither has frame settings, so the headers are
  // then encoded without statistics.
  const QueuedFrame* const first = job.queue.front().frame.get();
  ValueOrStatus<PaddedBytes> bytes =
      EncodeHeaders(&encoder.memory, job.image.headers(), first ? first->settings.stats : nullptr);
  VORN_ENC_REQUIRE(INTERNAL, bytes.ok());
  job.pending_headers = std::move(bytes).value();
  job.codestream_size = job.pending_headers.size();
  // A level of -1 is still open. It is settled here, before OpenContainer writes it into the
  // preamble.
  if (job.codestream_level == -1) job.codestream_level = job.image.ComputeRequiredCodestreamLevel();
  // Set last, so that a refusal above makes the next call prepare the headers afresh.
  job.headers_written = true;
  return VORN_ENC_ERR_NONE;
}

Status WritePendingHeaders(EncodeJob& job) {
  // WriteFrameBytes comes here for every frame, so this relies on the move leaving
  // `pending_headers` empty: the headers go out once, and later calls write nothing.
  const PaddedBytes bytes = std::move(job.pending_headers);
  return job.output.Write(bytes);
}

// The headers get a box of their own when other boxes would come between them and the first frame.
Status OpenContainer(EncodeJob& job) {
  // Looks at the front of the queue, so it has to run before the first entry is popped.
  VORN_TRY(WriteContainerPreamble(job.codestream_level, job.output));
  if (!job.store_jpeg_metadata && !job.queue.front().box) return Status::Ok();
  VORN_TRY(job.codestream_boxes.WriteCodestreamPartBox(/*is_last=*/false, job.output,
                                                       [&] { return WritePendingHeaders(job); }));
  if (!job.store_jpeg_metadata || job.jbrd_bytes.empty()) return Status::Ok();
  return WriteBox(kJpegReconstructionBox, {job.jbrd_bytes}, job.output);
}

Status WriteQueuedBox(VornEncoder& encoder, const QueuedBox& box) {
  OutputSink& sink = encoder.job.output;
  if (!box.compress) return WriteBox(box.type, {box.contents}, sink);
  return WriteCompressedBox(&encoder.memory, box.type, box.contents, encoder.box_brotli_quality,
                            sink);
}

Status EncodeQueuedFrame(VornEncoder& encoder, const QueuedFrame& frame, bool is_last) {
  EncodeJob& job = encoder.job;
  const FrameSettings& settings = frame.settings;
  // A copy, because the queued settings are const and the changes below depend on the image.
  EncodingParams params = settings.params;
  params.ec_distances.resize(job.image.NumExtraChannels());
  if (settings.lossless) params.SetLossless();
  // Comes after SetLossless, which also sets the transform: the image has the last word.
  params.color_transform = job.image.IsXyb() ? ColorTransform::kXyb : ColorTransform::kNone;
  // Patches would be stored in the very slot that this frame blends onto.
  if (settings.BlendsOnto(kPatchSlot)) params.patches = params.dots = Override::kOff;

  const FrameEncodeInfo info = settings.MakeEncodeInfo(job.image.metadata(), is_last);
  // Must precede the encoding: `codestream_size` is still the offset at which this frame begins.
  job.frame_index.AddFrame(job.codestream_size, info.duration, settings.index_frame);
  VORN_TRY_ASSIGN(
      const FrameEffects effects,
      EncodeOneFrame(&encoder.memory, std::move(params), info, job.image.headers(), frame.input,
                     encoder.cms, job.Runner(), job.output, settings.stats));
  job.patch_slot_filled |= effects.fills_patch_slot;
  // The highest effort chooses for itself whether to have patches.
  VORN_REQUIRE(!effects.fills_patch_slot || !settings.BlendsOnto(kPatchSlot));
  return Status::Ok();
}

Status WriteFrameBytes(VornEncoder& encoder, const EncoderQueueEntry& entry, bool is_last) {
  EncodeJob& job = encoder.job;
  VORN_TRY(WritePendingHeaders(job));
  // Taken after the headers are out, because PrepareHeaders has already counted them. With 20
  // bytes of headers and a frame of 100, the size goes from 20 to 120, not to 140.
  const uint64_t start = job.output.position();
  if (entry.frame) {
    VORN_TRY(EncodeQueuedFrame(encoder, *entry.frame, is_last));
  } else {
    // The fast path is not chosen for animations or for frames to be indexed, so there is no
    // duration or index mark to pass on.
    job.frame_index.AddFrame(job.codestream_size, /*duration=*/0, /*indexed=*/false);
    VORN_TRY(entry.fast_frame->Process(is_last, job.Runner(), job.output));
  }
  job.codestream_size += job.output.position() - start;
  return Status::Ok();
}

Status WriteFrame(VornEncoder& encoder, const EncoderQueueEntry& entry) {
  EncodeJob& job = encoder.job;
  // The entry has already been popped, so a count of zero means that no other frame follows this
  // one.
  const bool is_last = job.frames_closed && job.queue.num_frames() == 0;
  const auto write = [&] { return WriteFrameBytes(encoder, entry, is_last); };
  if (!job.HasContainer()) {
    VORN_TRY(write());
    job.codestream_ended = is_last;
    return job.output.SetFinalizedPosition();
  }
  VORN_TRY(job.codestream_boxes.WriteCodestreamPartBox(is_last, job.output, write));
  job.codestream_ended = is_last;
  // The index lists the frames with their offsets, so it can be written only after the last of
  // them.
  if (!is_last || !job.frame_index.IsWanted()) return Status::Ok();
  return WriteBox(kFrameIndexBox, {job.frame_index.Serialize(job.image.metadata())}, job.output);
}

// Slots from kPatchSlot upwards are closed to the application's frames. Blending onto kPatchSlot
// is refused once an earlier frame's patches have filled it, since the frame would then blend with
// patches.
bool CanBeWritten(const EncodeJob& job, const QueuedFrame& frame) {
  return frame.IsComplete() && frame.settings.header.layer.save_as_reference < kPatchSlot &&
         !(job.patch_slot_filled && frame.settings.BlendsOnto(kPatchSlot));
}

VornEncoderError WriteOldestEntry(VornEncoder& encoder, bool is_first) {
  EncodeJob& job = encoder.job;
  if (is_first && job.HasContainer()) VORN_ENC_REQUIRE(INTERNAL, OpenContainer(job).ok());
  VORN_ENC_REQUIRE(INTERNAL, job.output.SetFinalizedPosition().ok());

  // Popped before the check below, so a refused frame is gone from the queue and its error becomes
  // fatal.
  const EncoderQueueEntry entry = job.queue.Pop();
  if (entry.box) return InternalErrorUnlessOk(WriteQueuedBox(encoder, *entry.box));
  if (entry.frame) VORN_ENC_REQUIRE(MISUSE, CanBeWritten(job, *entry.frame));
  return InternalErrorUnlessOk(WriteFrame(encoder, entry));
}

}  // namespace

VornEncoderError EncoderProcessOneInput(VornEncoder& encoder) {
  // Read before PrepareHeaders, which sets the flag; WriteOldestEntry still needs to know that the
  // container has not been opened.
  const bool is_first = !encoder.job.headers_written;
  if (is_first) VORN_ENC_TRY(PrepareHeaders(encoder));
  return encoder.job.fatal_error = WriteOldestEntry(encoder, is_first);
}

}  // namespace vorn
