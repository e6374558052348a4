/*
 * Drives one frame at a time through header, sections and finish, as a state machine that can
 * return for input or an event and pick up again at the next Run. Without a frame_ it begins one;
 * a frame_ without sections has had its header read; one with sections is being decoded. Closing a
 * frame leaves its unread bytes in bytes_to_skip_, which the next turn of the loop hands to the
 * input first. The counts of frames and stills index the history, which tells whether a skipped
 * frame must be decoded all the same.
 */
#include "vorn/decoder/frame_loop.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace vorn {
namespace {

constexpr int kFrameEvents = VORN_DEC_PREVIEW_READY | VORN_DEC_FRAME | VORN_DEC_IMAGE_READY;

size_t SaturatingAdd(size_t a, size_t b) { return a + std::min(b, SIZE_MAX - a); }

// Starts from kBlockDim and takes the smallest ratio whose last pass is complete. With 3 passes,
// last_pass {0, 1} and downsample {4, 2}, one complete pass gives 4, two give 2 and three give 1.
size_t DownsamplingRatioAfter(uint32_t num_passes, const PassesInfo& passes) {
  if (num_passes >= passes.num_passes) return 1;
  size_t ratio = kBlockDim;
  for (size_t i = 0; i < passes.num_downsample; ++i) {
    if (passes.last_pass[i] < num_passes) ratio = std::min<size_t>(ratio, passes.downsample[i]);
  }
  return ratio;
}

}  // namespace

FrameLoop::Frame::Frame(const Context& context)
    : image(context.memory, &context.image.output_metadata()),
      decoder(context.state, context.image.headers(), context.settings.runner) {}

Outcome FrameLoop::Run() {
  while (context_.events.AnyOf(kFrameEvents)) {
    if (!frame_) {
      // Comes before the test for the last frame, so that the rest of an abandoned last frame is
      // passed over too.
      context_.input.AdvanceInput(std::exchange(bytes_to_skip_, 0));
      if (last_frame_begun_) break;
      VORN_STEP(BeginFrame());
    } else if (!frame_->sections) {
      VORN_TRY(BeginSections());
    } else {
      VORN_STEP(DecodeSections());
    }
  }
  return Outcome::GoOn();
}

Outcome FrameLoop::BeginFrame() {
  VORN_REQUIRE(!context_.jpeg.has_queued_output());
  frame_.emplace(context_);
  if (const Status status = ReadFrameHeader(); !status.ok()) {
    // Running out of input also lands here, so the next try starts the header again with a new
    // decoder.
    frame_.reset();
    return status;
  }
  if (IsAtPreview()) {
    if (!context_.events.Has(VORN_DEC_PREVIEW_READY)) CloseFrame();
    return Outcome::GoOn();
  }

  VORN_TRY(CountFrame());
  // Taken for a skipped frame as well, whose data is then dropped on return.
  VORN_TRY_ASSIGN(std::unique_ptr<JpegReconstructionData> jpeg_data,
                  context_.jpeg.PassToFrameDecoder(context_.image.metadata().color_encoding.icc));
  if (frame_->is_skipped) {
    if (!IsNeededLater()) CloseFrame();
    return Outcome::GoOn();
  }
  frame_->image.jpeg_data = std::move(jpeg_data);
  if (frame_->ends_still && context_.events.Has(VORN_DEC_FRAME)) return VORN_DEC_FRAME;
  return Outcome::GoOn();
}

Status FrameLoop::ReadFrameHeader() {
  VORN_TRY(context_.input.ReadStructure([&](BitReader& reader) {
    return frame_->decoder.BeginFrame(reader, &frame_->image, IsAtPreview());
  }));
  const FrameSizes& sizes = frame_->decoder.sizes();
  return CheckSizeLimit(sizes.xsize_upsampled, sizes.ysize_upsampled);
}

Status FrameLoop::CountFrame() {
  const FrameHeader& header = frame_->decoder.header();
  // The indices are taken before the counts go up, so from here on the current frame is
  // frames_begun_ - 1.
  VORN_TRY(context_.history.NoteFrame(frames_begun_, stills_begun_, header.SavedSlotMask()));
  ++frames_begun_;
  last_frame_begun_ = header.is_last;
  frame_->is_skipped = stills_to_skip_ > 0;
  // With coalescing, frames of zero duration join the still of a later one: durations 0, 0 and 5
  // make one still, ended by the third frame.
  frame_->ends_still = header.is_last || header.animation.duration > 0 ||
                       (!context_.settings.coalescing && header.IsRegular());
  if (frame_->ends_still) {
    ++stills_begun_;
    // The count drops only at the end of a still, so all frames of a skipped still are marked.
    if (frame_->is_skipped) --stills_to_skip_;
  }
  return Status::Ok();
}

bool FrameLoop::IsNeededLater() const {
  return frame_->decoder.header().SavedSlotMask() != 0 &&
         context_.history.MayBeRequired(frames_begun_ - 1);
}

Status FrameLoop::BeginSections() {
  if (!IsAtPreview() && !context_.events.Has(VORN_DEC_IMAGE_READY)) {
    CloseFrame();
    return Status::Ok();
  }
  const DecoderSettings& settings = context_.settings;
  FrameDecoder& decoder = frame_->decoder;
  VORN_TRY(decoder.SetUpFrameOutput());
  decoder.SetRenderSpotColors(settings.render_spot_colors);
  decoder.SetCoalescing(settings.coalescing);
  if (!IsAtPreview() && context_.events.Has(VORN_DEC_PROGRESS_STEP)) {
    frame_->detail = decoder.SetProgressionPoints(settings.progressive_detail);
  }
  frame_->sections.emplace(context_.memory, decoder, context_.input);
  return Status::Ok();
}

Outcome FrameLoop::DecodeSections() {
  FrameDecoder& decoder = frame_->decoder;
  VORN_STEP(ConfigureOutput());
  // Must be read before feeding, because ReportProgress compares the passes complete afterwards
  // with the point that was next beforehand.
  const uint32_t pause_point = decoder.NextProgressionPoint();
  VORN_TRY(frame_->sections->Feed());
  // Flush depends on this flag, which stays set until CloseDecodedFrame.
  context_.output.set_in_use(decoder.lf_finished() && context_.state.image_output.main.IsPresent());
  return frame_->sections->IsDone() ? FinishFrame() : ReportProgress(pause_point);
}

// The pipeline is built when the LF part is finished, and takes a copy of the output.
Outcome FrameLoop::ConfigureOutput() {
  if (!context_.output.is_set()) {
    if (IsAtPreview()) return VORN_DEC_NEEDS_PREVIEW_BUFFER;
    const bool becomes_jpeg = frame_->image.jpeg_data && context_.jpeg.has_buffer();
    // A frame that is decoded just for later ones goes on without a buffer, and so does one that
    // becomes a JPEG file in a buffer of its own.
    if (IsDelivered() && !becomes_jpeg) return VORN_DEC_NEEDS_IMAGE_BUFFER;
  } else if (!frame_->decoder.lf_finished()) {
    VORN_TRY_ASSIGN(
        context_.state.image_output,
        context_.output.ForFrame(GetOutputSize(), context_.image.metadata(), context_.settings));
  }
  return Outcome::GoOn();
}

Outcome FrameLoop::ReportProgress(uint32_t pause_point) {
  const FrameDecoder& decoder = frame_->decoder;
  // The flag keeps the LF step from being reported again on each later call for the same frame.
  if (frame_->detail >= VORN_DETAIL_LF && decoder.lf_finished() && !frame_->lf_step_reported) {
    frame_->lf_step_reported = true;
    downsampling_ratio_ = kBlockDim;
    return VORN_DEC_PROGRESS_STEP;
  }
  if (frame_->detail >= VORN_DETAIL_LAST_PASSES && decoder.NumCompletePasses() >= pause_point) {
    downsampling_ratio_ =
        DownsamplingRatioAfter(decoder.NumCompletePasses(), decoder.header().passes);
    return VORN_DEC_PROGRESS_STEP;
  }
  return VORN_DEC_NEEDS_INPUT;
}

Outcome FrameLoop::FinishFrame() {
  // Both answers are needed after CloseDecodedFrame, which destroys frame_ and ends the preview,
  // so they are taken now. The JPEG data is moved out below for the same reason.
  const bool is_preview = IsAtPreview();
  const bool is_delivered = IsDelivered();
  if (!is_preview) {
    context_.history.NoteReferences(frames_begun_ - 1, frame_->decoder.ReferencedSlotMask());
  }
  VORN_REQUIRE(frame_->decoder.CompleteFrame().ok());
  std::unique_ptr<JpegReconstructionData> jpeg_data = std::move(frame_->image.jpeg_data);
  CloseDecodedFrame();

  if (jpeg_data) {
    // The frame was decoded to coefficients, so there are no pixels to fall back on.
    VORN_REQUIRE(context_.jpeg.has_buffer());
    context_.jpeg.QueueOutput(std::move(jpeg_data));
    return VORN_DEC_IMAGE_READY;
  }
  if (is_preview) return VORN_DEC_PREVIEW_READY;
  if (is_delivered) return VORN_DEC_IMAGE_READY;
  return Outcome::GoOn();
}

void FrameLoop::CloseDecodedFrame() {
  context_.state.pipeline.reset();
  context_.output.set_in_use(false);
  // A frame inside a still leaves the buffer set for the frame that ends it. The test has to
  // precede CloseFrame, which changes the answer of IsAtPreview and drops the frame.
  if (IsAtPreview() || frame_->ends_still) context_.output.Clear();
  CloseFrame();
}

void FrameLoop::CloseFrame() {
  // A frame closed before its sections were begun still has all of its section bytes ahead.
  bytes_to_skip_ =
      frame_->sections ? frame_->sections->bytes_left() : frame_->decoder.section_bytes();
  if (IsAtPreview()) {
    preview_done_ = true;
    context_.events.Take(VORN_DEC_PREVIEW_READY);
  }
  frame_.reset();
}

void FrameLoop::SkipFrames(size_t count) {
  stills_to_skip_ = SaturatingAdd(stills_to_skip_, count);
  // The target is the first still to be shown: with 2 stills begun and 3 to skip, stills 2 to 4
  // are skipped and the plan runs to still 5. Saturation keeps a huge count from wrapping round to
  // an early still.
  context_.history.PlanSkipTo(SaturatingAdd(stills_begun_, stills_to_skip_));
}

Status FrameLoop::SkipCurrentFrame() {
  VORN_REQUIRE(frame_ && frame_->sections);
  // What is left of the sections is passed over at the next Run.
  CloseDecodedFrame();
  return Status::Ok();
}

Status FrameLoop::Flush() {
  VORN_REQUIRE(context_.output.in_use());
  return frame_->decoder.Flush();
}

OutputSize FrameLoop::Oriented(size_t xsize, size_t ysize) const {
  if (context_.image.metadata().IsTransposed() && !context_.settings.keep_orientation) {
    return {ysize, xsize};
  }
  return {xsize, ysize};
}

OutputSize FrameLoop::PreviewSize() const {
  const PreviewHeader& preview = context_.image.metadata().preview;
  return Oriented(preview.XSize(), preview.YSize());
}

OutputSize FrameLoop::GetOutputSize() const {
  if (frame_ && IsAtPreview()) return PreviewSize();
  if (context_.settings.coalescing) {
    return Oriented(context_.image.headers().XSize(), context_.image.headers().YSize());
  }
  const FrameSizes& sizes = frame_->decoder.sizes();
  return Oriented(sizes.xsize_upsampled, sizes.ysize_upsampled);
}

}  // namespace vorn
