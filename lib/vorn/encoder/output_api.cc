// The public functions that collect the output.

#include <vorn/encode.h>

#include "vorn/encoder/encoder_error.h"
#include "vorn/encoder/processing_step.h"

namespace vorn {
namespace {

// Whether the output can still become a file. It ends with a frame that is marked as the last, and
// none can follow once the frames are closed.
bool CanEndCodestream(const EncodeJob& job) {
  // False, for example, when the application closes the frames after its final frame has already
  // been written without the mark: no frame is queued that could still carry it.
  return !job.frames_closed || job.queue.num_frames() != 0 || job.codestream_ended;
}

VornEncoderError FillBuffer(VornEncoder& encoder, uint8_t** next_out, size_t* avail_out) {
  EncodeJob& job = encoder.job;
  // The two ways of collecting output exclude each other: this call refuses once a processor is
  // set, and VornEncoderSetOutputProcessor refuses once a caller's buffer is in use.
  VORN_ENC_REQUIRE(MISUSE, !job.output.has_processor());
  // An entry that failed has already left the queue, so carrying on would leave a gap in the
  // output. The first write error is returned again instead.
  VORN_ENC_TRY(job.fatal_error);
  VORN_ENC_REQUIRE(MISUSE, CanEndCodestream(job));
  VORN_ENC_REQUIRE(INTERNAL, job.output.SetAvailOut(next_out, avail_out).ok());
  while (!job.queue.empty() && *avail_out != 0) VORN_ENC_TRY(EncoderProcessOneInput(encoder));
  return VORN_ENC_ERR_NONE;
}

VornEncoderError FlushInput(VornEncoder& encoder) {
  VORN_ENC_REQUIRE(MISUSE, encoder.job.output.has_processor());
  VORN_ENC_TRY(encoder.job.fatal_error);
  VORN_ENC_REQUIRE(MISUSE, CanEndCodestream(encoder.job));
  while (!encoder.job.queue.empty()) VORN_ENC_TRY(EncoderProcessOneInput(encoder));
  return VORN_ENC_ERR_NONE;
}

}  // namespace
}  // namespace vorn

VornEncoderStatus VornEncoderProcessOutput(VornEncoder* enc, uint8_t** next_out,
                                           size_t* avail_out) {
  const VornEncoderError error = vorn::FillBuffer(*enc, next_out, avail_out);
  if (error != VORN_ENC_ERR_NONE) return enc->Report(error);
  // The queue can run empty while bytes that did not fit the caller's buffer still wait in the
  // sink, so both have to be checked before success is reported.
  const bool done = enc->job.queue.empty() && !enc->job.output.HasPendingOutput();
  return done ? VORN_ENC_SUCCESS : VORN_ENC_NEEDS_OUTPUT;
}

VornEncoderStatus VornEncoderSetOutputProcessor(VornEncoder* enc,
                                                VornEncoderOutputProcessor processor) {
  // All three callbacks are required here, so that the code that uses the processor later need not
  // test them.
  if (enc->job.output.has_caller_buffer() || processor.acquire_buffer == nullptr ||
      processor.return_buffer == nullptr || processor.mark_final_position == nullptr) {
    return enc->Report(VORN_ENC_ERR_MISUSE);
  }
  enc->job.output.SetProcessor(processor);
  return VORN_ENC_SUCCESS;
}

VornEncoderStatus VornEncoderFlushInput(VornEncoder* enc) {
  return enc->Report(vorn::FlushInput(*enc));
}
