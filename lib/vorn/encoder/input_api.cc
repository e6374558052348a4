// The public functions that add and close input.

#include <vorn/encode.h>

#include <algorithm>

#include "vorn/encoder/encoder_error.h"
#include "vorn/encoder/queueing.h"

namespace vorn {
namespace {

ByteSpan AsBytes(const void* data, size_t size) {
  return {static_cast<const uint8_t*>(data), size};
}

// The colour samples go in as channel 0. Extra channels are filled in afterwards through
// SetExtraChannelBuffer, which works on the frame once it is queued.
VornEncoderError AddImageFrame(VornEncoder& encoder, const FrameSettings& settings,
                               const VornPixelFormat& format, ByteSpan pixels) {
  std::optional<FrameInput> input = MakeFrameInput(&encoder.memory, encoder.job.image, settings);
  VORN_ENC_REQUIRE(INTERNAL, input.has_value());
  VORN_ENC_REQUIRE(MISUSE, input->SetChannel(0, pixels, format).ok());
  return QueueFrame(encoder, settings, std::move(*input), /*streaming=*/false);
}

// The frame is streamed only if an output processor is there to take its data as it is produced.
// Otherwise it is queued like a buffered one.
VornEncoderError AddChunkedFrame(VornEncoder& encoder, const FrameSettings& settings,
                                 const VornChunkedFrameInputSource& source) {
  std::optional<FrameInput> input = MakeFrameInput(&encoder.memory, encoder.job.image, settings);
  VORN_ENC_REQUIRE(INTERNAL, input.has_value());
  input->SetCallerSource(source);
  return QueueFrame(encoder, settings, std::move(*input), encoder.job.output.has_processor());
}

// The samples go to the frame queued last, so this call belongs between adding that frame and
// adding the next. It fails if the queue is empty or the frames are closed.
VornEncoderError SetExtraChannelBuffer(EncodeJob& job, size_t index, const VornPixelFormat& format,
                                       ByteSpan samples) {
  QueuedFrame* const frame = job.queue.LastFrame();
  VORN_ENC_REQUIRE(MISUSE, frame != nullptr && job.image.color_set() && !job.frames_closed);
  VORN_ENC_REQUIRE(MISUSE, index < job.image.NumExtraChannels());
  // Input channel 0 is the colour, so extra channel 0 is input channel 1.
  VORN_ENC_REQUIRE(MISUSE, frame->input.SetChannel(index + 1, samples, format).ok());
  // Marked only once the samples have been accepted, so a refused buffer does not count as given.
  frame->buffer_given[index] = true;
  return VORN_ENC_ERR_NONE;
}

VornEncoderError AddBox(VornEncoder& encoder, BoxType type, ByteSpan contents, bool compress) {
  EncodeJob& job = encoder.job;
  VORN_ENC_REQUIRE(MISUSE, job.use_boxes && !job.boxes_closed);
  // The last character is left out of the comparison, so every type that shares the start of the
  // codestream box's type counts as structural. Such boxes may be added, but not compressed.
  const bool is_structural = std::equal(type.begin(), type.end() - 1, kCodestreamBox.begin()) ||
                             type == kJpegReconstructionBox || type == kBrotliBox;
  VORN_ENC_REQUIRE(MISUSE, !compress || !is_structural);
  ManagedPtr<QueuedBox> box = MakeQueuedBox(encoder.memory, type, {contents}, compress);
  VORN_ENC_REQUIRE(INTERNAL, box != nullptr);
  PushBox(job, std::move(box));
  return VORN_ENC_ERR_NONE;
}

}  // namespace
}  // namespace vorn

VornEncoderStatus VornEncoderAddImageFrame(const VornEncoderFrameSettings* settings,
                                           const VornPixelFormat* format, const void* buffer,
                                           size_t size) {
  VornEncoder& enc = *settings->owner;
  return enc.Report(
      vorn::AddImageFrame(enc, settings->values, *format, vorn::AsBytes(buffer, size)));
}

// The settings serve only to find the encoder; none of their values affect the buffer.
VornEncoderStatus VornEncoderSetExtraChannelBuffer(const VornEncoderFrameSettings* settings,
                                                   const VornPixelFormat* format,
                                                   const void* buffer, size_t size,
                                                   uint32_t index) {
  VornEncoder& enc = *settings->owner;
  return enc.Report(
      vorn::SetExtraChannelBuffer(enc.job, index, *format, vorn::AsBytes(buffer, size)));
}

// With an output processor, the frame is also encoded before this returns. Without one, it stays
// queued and success means only that it was accepted.
VornEncoderStatus VornEncoderAddChunkedFrame(const VornEncoderFrameSettings* settings,
                                             VORN_BOOL is_last_frame,
                                             VornChunkedFrameInputSource source) {
  VornEncoder& enc = *settings->owner;
  const VornEncoderError error = vorn::AddChunkedFrame(enc, settings->values, source);
  // A refused frame does not close the input, even if it was meant to be the last.
  if (error != VORN_ENC_ERR_NONE) return enc.Report(error);
  // Closing comes before the flush, so that the flush already knows that nothing follows this
  // frame.
  if (is_last_frame) VornEncoderCloseInput(&enc);
  if (!enc.job.output.has_processor()) return VORN_ENC_SUCCESS;

  const VornEncoderStatus status = VornEncoderFlushInput(&enc);
  // A frame that is still queued refers to a source that will be gone after this call.
  if (status != VORN_ENC_SUCCESS) enc.job.fatal_error = enc.error;
  return status;
}

// Nothing is checked here; QueueJpegFrame decides whether the data and settings are acceptable.
VornEncoderStatus VornEncoderAddJPEGFrame(const VornEncoderFrameSettings* settings,
                                          const uint8_t* data, size_t size) {
  VornEncoder& enc = *settings->owner;
  return enc.Report(vorn::QueueJpegFrame(enc, settings->values, {data, size}));
}

VornEncoderStatus VornEncoderAddBox(VornEncoder* enc, const VornBoxType type,
                                    const uint8_t* contents, size_t size, VORN_BOOL compress) {
  // Any nonzero value asks for compression.
  return enc->Report(vorn::AddBox(*enc, vorn::LoadBoxType(type), {contents, size}, compress != 0));
}

// Only a flag is set, and frames already queued stay there. Extra channel buffers for the last
// frame have to be given before this, as SetExtraChannelBuffer refuses them afterwards.
void VornEncoderCloseFrames(VornEncoder* enc) { enc->job.frames_closed = true; }

// AddBox refuses further boxes from here on, while frames can still be added until they are closed
// too.
void VornEncoderCloseBoxes(VornEncoder* enc) { enc->job.boxes_closed = true; }

// The two flags are independent, so either may already be set, and repeating the call changes
// nothing.
void VornEncoderCloseInput(VornEncoder* enc) {
  VornEncoderCloseFrames(enc);
  VornEncoderCloseBoxes(enc);
}
