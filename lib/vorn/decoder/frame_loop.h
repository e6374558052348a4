// Takes the frames of a codestream one by one, and decides for each whether it is delivered,
// decoded only for the sake of later frames, or passed over.

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "vorn/decoder/codestream_input.h"
#include "vorn/decoder/decoder_settings.h"
#include "vorn/decoder/frame_history.h"
#include "vorn/decoder/image_headers.h"
#include "vorn/decoder/jpeg/jpeg_reconstruction_decoder.h"
#include "vorn/decoder/outcome.h"
#include "vorn/decoder/output_settings.h"
#include "vorn/decoder/section_feeder.h"
#include "vorn/frame/frame_decoder.h"

namespace vorn {

class FrameLoop {
 public:
  // The parts of the decoder that the loop works with. They outlive it.
  struct Context {
    const VornMemoryManager* memory;
    const DecoderSettings& settings;
    WantedEvents& events;
    CodestreamInput& input;
    const ImageHeaders& image;
    FrameDecodingState& state;
    OutputSettings& output;
    FrameHistory& history;
    JpegReconstructionDecoder& jpeg;
  };

  explicit FrameLoop(const Context& context) : context_(context) {}

  // Goes on when the last frame is done, or no frame is wanted any more. Returns
  // VORN_DEC_IMAGE_READY also for a JPEG frame, whose file is then only queued.
  Outcome Run();

  void SkipFrames(size_t count);
  Status SkipCurrentFrame();
  Status Flush();

  // Null between frames.
  const FrameHeader* current_header() const { return frame_ ? &frame_->decoder.header() : nullptr; }

  // Without coalescing it is the size of the current frame, and needs one.
  OutputSize GetOutputSize() const;
  OutputSize PreviewSize() const;

  size_t frames_begun() const { return frames_begun_; }
  size_t downsampling_ratio() const { return downsampling_ratio_; }

 private:
  struct Frame {
    explicit Frame(const Context& context);

    ImageWithMetadata image;
    FrameDecoder decoder;
    // Present from when the frame is known to be decoded.
    std::optional<SectionFeeder> sections;

    bool ends_still = false;
    // Part of a still that the application has asked to skip.
    bool is_skipped = false;
    VornProgressiveDetail detail = VORN_DETAIL_NONE;
    bool lf_step_reported = false;
  };

  bool IsAtPreview() const { return context_.image.metadata().have_preview && !preview_done_; }
  bool IsDelivered() const { return frame_->ends_still && !frame_->is_skipped; }
  OutputSize Oriented(size_t xsize, size_t ysize) const;

  Outcome BeginFrame();
  Status ReadFrameHeader();
  Status CountFrame();
  bool IsNeededLater() const;

  Status BeginSections();
  Outcome DecodeSections();
  Outcome ConfigureOutput();
  Outcome ReportProgress(uint32_t pause_point);
  Outcome FinishFrame();

  // Closes a frame whose sections were begun, which uses up the output if the frame was to get it.
  void CloseDecodedFrame();
  void CloseFrame();

  const Context context_;
  std::optional<Frame> frame_;
  // What is left of an abandoned frame, until the next turn of the loop.
  uint64_t bytes_to_skip_ = 0;
  bool preview_done_ = false;
  bool last_frame_begun_ = false;
  size_t frames_begun_ = 0;
  size_t stills_begun_ = 0;
  size_t stills_to_skip_ = 0;
  size_t downsampling_ratio_ = kBlockDim;
};

}  // namespace vorn
