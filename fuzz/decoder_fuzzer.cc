// Decodes an arbitrary file in an arbitrary way, and holds the decoder to its documented promises.
// Among them: what it delivers does not depend on the pieces of the input, on flushing, rewinding,
// callbacks or threads, or on what its fresh memory happens to contain.

#include <vorn/cms.h>
#include <vorn/decode.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "choices.h"
#include "decode_plan.h"
#include "frame_outputs.h"
#include "support/random.h"
#include "support/serial_runner.h"
#include "support/tracking_memory.h"
#include "target.h"

namespace vorn::fuzz {
namespace {

// A small file can honestly describe hours of work. These bounds end it by failing the decode.
constexpr size_t kMemoryCap = 32 << 20;
constexpr size_t kMaxTasks = 1000;
constexpr size_t kMaxFlushes = 6;
constexpr size_t kMaxBoxBuffers = 200;
// Larger images get only far enough to exercise the arithmetic on their sizes.
constexpr uint64_t kLargeImagePixels = 100000;
constexpr size_t kMaxTasksOfLargeImages = 4;

// Past this many bytes without basic information, NextPieceSize stops feeding finely.
constexpr size_t kFinelyFedHeaderBytes = 64;
constexpr size_t kMaxUnconsumedBytes = 19;

bool Ok(VornDecoderStatus status) { return status == VORN_DEC_SUCCESS; }

// A hash of each buffer that was delivered.
using Deliveries = std::vector<size_t>;

// One decode of one file, with a rewind on the way if the plan has one. DecodeUntil passes the
// statuses to Answer, Feed supplies the input, and Deliver collects the hashes that Run returns.
// The buffers lent to the decoder are members, so they outlive its destruction in the destructor.
// The file is borrowed, while the parts of the plan are copied.
class DecodeSession {
 public:
  DecodeSession(ByteSpan file, const DecodePlan& plan)
      : file_(file),
        request_(plan.request),
        manner_(plan.manner),
        mishaps_(plan.mishaps),
        runner_(plan.manner.num_threads) {
    // Both settings must be in place before the decoder is created, as creating it allocates.
    // SIZE_MAX stands for no failing call.
    memory_.SetFill(manner_.memory_fill);
    memory_.FailCall(mishaps_.failing_allocation.value_or(SIZE_MAX));
    dec_ = VornDecoderCreate(memory_.manager());
  }

  ~DecodeSession() {
    // The decoder has to go first, since only then can the count of its live blocks be expected to
    // be zero.
    VornDecoderDestroy(dec_);
    FUZZ_CHECK(memory_.live_blocks() == 0);
    FUZZ_CHECK(outputs_.open_inits() == 0);
  }

  // Nothing if the decode failed or was given up.
  std::optional<Deliveries> Run() {
    if (dec_ == nullptr) return std::nullopt;
    Configure();
    if (manner_.rewind_at) {
      // A moment of 0 still feeds the first piece, so the decoder is then rewound with input that
      // it has not processed.
      DecodeUntil(*manner_.rewind_at);
      Rewind();
    }
    // Comes after any rewind, so the pass before it skips no frames.
    VornDecoderSkipFrames(dec_, request_.frames_to_skip);
    return DecodeUntil(SIZE_MAX) ? std::optional(deliveries_) : std::nullopt;
  }

  // Whether a failure can be due to something other than the file.
  bool was_cut_short() const { return gave_up_ || memory_.refusals() > 0 || runner_.has_failed(); }

 private:
  void Configure() {
    const RunnerHandle runner = runner_.runner();
    FUZZ_CHECK(Ok(VornDecoderSetParallelRunner(dec_, runner.run, runner.opaque)));
    FUZZ_CHECK(Ok(VornDecoderSubscribeEvents(dec_, request_.events)));
    FUZZ_CHECK(Ok(VornDecoderSetKeepOrientation(dec_, request_.keep_orientation)));
    FUZZ_CHECK(Ok(VornDecoderSetUnpremultiplyAlpha(dec_, request_.unpremultiply)));
    FUZZ_CHECK(Ok(VornDecoderSetRenderSpotcolors(dec_, request_.render_spot_colors)));
    FUZZ_CHECK(Ok(VornDecoderSetCoalescing(dec_, request_.coalesce)));
    FUZZ_CHECK(Ok(VornDecoderSetDesiredIntensityTarget(dec_, request_.intensity_target)));
    FUZZ_CHECK(Ok(VornDecoderSetDecompressBoxes(dec_, request_.decompress_boxes)));
    FUZZ_CHECK(Ok(VornDecoderSetProgressiveDetail(dec_, manner_.detail)));
  }

  // The decoder rewinds before the buffers are freed, as until then it may hold pointers into
  // them. With piece_ empty, the next Feed accepts no kept bytes. Configure is not repeated, so
  // its settings have to survive the rewind.
  void Rewind() {
    VornDecoderRewind(dec_);
    FUZZ_CHECK(outputs_.open_inits() == 0);
    outputs_.Drop();
    piece_ = preview_ = jpeg_ = box_ = std::vector<uint8_t>();
    fed_ = 0;
    deliveries_.clear();
  }

  // True if the decoder reports success within `max_steps` results.
  bool DecodeUntil(size_t max_steps) {
    // Set anew for each pass, because RestrainIfLarge may have lowered it in the one before.
    runner_.LimitTasks(kMaxTasks);
    if (request_.with_cms) VornDecoderSetCms(dec_, *VornGetDefaultCms());
    Feed();
    for (size_t step = 0; step < max_steps; ++step) {
      const VornDecoderStatus status = VornDecoderProcessInput(dec_);
      if (status == VORN_DEC_SUCCESS) return true;
      if (status == VORN_DEC_ERROR) {
        // An error has to last. The calls after it may fail, but the decoder must bear them.
        FUZZ_CHECK(VornDecoderProcessInput(dec_) == VORN_DEC_ERROR);
        CallGetters();
        VornDecoderFlushImage(dec_);
        return false;
      }
      // Statuses from VORN_DEC_BASIC_INFO upwards are events, and only subscribed ones may arrive.
      FUZZ_CHECK(status < VORN_DEC_BASIC_INFO || (status & request_.events) != 0);
      // An empty abandon_frame_at equals no step. When AbandonFrame returns false, the status
      // still needs its answer, such as more input.
      if (step == mishaps_.abandon_frame_at && AbandonFrame(status)) continue;
      if (!Answer(status)) {
        gave_up_ = true;
        return false;
      }
    }
    // Out of steps, as happens before a rewind. This does not count as giving up.
    return false;
  }

  // False to give up.
  bool Answer(VornDecoderStatus status) {
    switch (status) {
      case VORN_DEC_NEEDS_INPUT:
        Flush();
        Feed();
        return true;
      case VORN_DEC_BASIC_INFO:
        CallGetters();
        RestrainIfLarge();
        return true;
      case VORN_DEC_COLOR_ENCODING:
        // Must precede the reading, so that the profile for the pixels reflects the choice.
        ChooseOutputColor();
        ReadProfile(VORN_PROFILE_FOR_ORIGINAL);
        ReadProfile(VORN_PROFILE_FOR_PIXELS);
        return true;
      case VORN_DEC_NEEDS_PREVIEW_BUFFER:
        return SetPreviewBuffer();
      case VORN_DEC_PREVIEW_READY:
        Deliver(std::exchange(preview_, {}));
        return true;
      case VORN_DEC_FRAME:
        CallGetters();
        RestrainIfLarge();
        if (manner_.early_outputs && WantsPixels()) outputs_.Attach(dec_, request_, manner_.sink);
        return true;
      case VORN_DEC_NEEDS_IMAGE_BUFFER:
        // Outputs attached early, at VORN_DEC_FRAME, have to be enough: the decoder may not ask
        // for them again.
        FUZZ_CHECK(!outputs_.is_attached());
        RestrainIfLarge();
        return outputs_.Attach(dec_, request_, manner_.sink);
      case VORN_DEC_PROGRESS_STEP:
        FUZZ_CHECK(VornDecoderGetIntendedDownsamplingRatio(dec_) <= 8);
        Flush();
        return true;
      case VORN_DEC_IMAGE_READY:
        DeliverImage();
        return true;
      case VORN_DEC_JPEG_READY:
        // Without restore_jpeg no buffer is set, and jpeg_ stays empty, which WantsPixels takes as
        // leave to attach pixel outputs.
        return !request_.restore_jpeg || GrowJpegBuffer();
      case VORN_DEC_JPEG_BUFFER_FULL:
        return GrowJpegBuffer();
      case VORN_DEC_BOX:
        CallGetters();
        return RenewBoxBuffer();
      case VORN_DEC_BOX_BUFFER_FULL:
        return RenewBoxBuffer();
      case VORN_DEC_BOX_COMPLETE:
        return AnswerBoxComplete();
      default:
        Fail(__FILE__, __LINE__, "a documented status");
    }
  }

  // Each piece is a heap block of its own, so that reading past or before it is noticed.
  size_t NextPieceSize() {
    if (manner_.max_piece_size == 0) return file_.size();
    // Each piece has unfinished headers read again, and with them an HDR profile generated again.
    VornBasicInfo info;
    // Doubles what has been fed, for example from 70 to 140 to 280 bytes, so that a long header is
    // read again only a few times.
    if (fed_ > kFinelyFedHeaderBytes && !Ok(VornDecoderGetBasicInfo(dec_, &info))) return fed_;
    // At least 1, so that each Feed before the end of the file moves on.
    return 1 + random_.Below(manner_.max_piece_size);
  }

  void Feed() {
    // Once the last byte is in, the input is closed and the decoder may not ask for more. The test
    // for 0 lets through the first piece of an empty file.
    FUZZ_CHECK(fed_ < file_.size() || fed_ == 0);
    const size_t kept = VornDecoderReleaseInput(dec_);
    FUZZ_CHECK(kept <= std::min(piece_.size(), kMaxUnconsumedBytes));
    // The new piece begins with the bytes that the decoder left unread. With 100 fed, 5 kept and
    // 40 to come, it covers 95 to 140.
    const size_t begin = fed_ - kept;
    fed_ = std::min(fed_ + NextPieceSize(), file_.size());
    piece_ = std::vector<uint8_t>(file_.begin() + begin, file_.begin() + fed_);
    FUZZ_CHECK(Ok(VornDecoderSetInput(dec_, piece_.data(), piece_.size())));
    if (fed_ == file_.size()) VornDecoderCloseInput(dec_);
  }

  // Spreads a few flushes over the file.
  void Flush() {
    if (!manner_.flush || flushes_ == kMaxFlushes) return;
    // For a file of 600 bytes, the flush after two successful ones waits until 200 bytes are fed.
    // Failed flushes do not count.
    if (fed_ < file_.size() / kMaxFlushes * flushes_) return;
    flushes_ += Ok(VornDecoderFlushImage(dec_));
  }

  bool AbandonFrame(VornDecoderStatus status) {
    if (!Ok(VornDecoderSkipCurrentFrame(dec_))) return false;
    outputs_.Drop();
    preview_ = std::vector<uint8_t>();
    // A request for a buffer lapses with the frame that was skipped; any other status must still
    // be answered.
    return status == VORN_DEC_NEEDS_IMAGE_BUFFER || status == VORN_DEC_NEEDS_PREVIEW_BUFFER;
  }

  void RestrainIfLarge() {
    VornBasicInfo info;
    // Basic information must already be available, so call this only from VORN_DEC_BASIC_INFO on.
    // Before the first frame the zeroed header adds nothing to the maximum below.
    FUZZ_CHECK(Ok(VornDecoderGetBasicInfo(dec_, &info)));
    VornFrameHeader header{};
    VornDecoderGetFrameHeader(dec_, &header);
    // Multiplied in 64 bits, as in 32 bits 65536 by 65536 would wrap to 0.
    const uint64_t pixels = std::max(uint64_t{info.xsize} * info.ysize,
                                     uint64_t{header.layer.xsize} * header.layer.ysize);
    // Extra channels lower the bound in steps of four: 100000 pixels with up to 3 of them, 50000
    // with 4 to 7. The limit stays low for the rest of the pass, even if later frames are small.
    if (pixels > kLargeImagePixels / (1 + info.num_extra_channels / 4)) {
      runner_.LimitTasks(kMaxTasksOfLargeImages);
    }
  }

  // Any of them may be called at any time.
  void CallGetters() {
    VornBasicInfo info{};
    VornDecoderGetBasicInfo(dec_, &info);
    VornDecoderSizeHintBasicInfo(dec_);
    // Goes one past the last channel, to try an index out of range. Without basic information the
    // zeroed count still gives index 0 a try.
    for (size_t index = 0; index <= info.num_extra_channels; ++index) {
      VornExtraChannelInfo channel;
      VornBlendInfo blend_info;
      VornDecoderGetExtraChannelBlendInfo(dec_, index, &blend_info);
      if (!Ok(VornDecoderGetExtraChannelInfo(dec_, index, &channel))) continue;
      std::vector<char> name(channel.name_length + 1);
      FUZZ_CHECK(Ok(VornDecoderGetExtraChannelName(dec_, index, name.data(), name.size())));
    }
    VornFrameHeader header;
    if (Ok(VornDecoderGetFrameHeader(dec_, &header))) {
      std::vector<char> name(header.name_length + 1);
      FUZZ_CHECK(Ok(VornDecoderGetFrameName(dec_, name.data(), name.size())));
    }
    VornBoxType type;
    uint64_t size;
    VornDecoderGetBoxType(dec_, type, request_.decompress_boxes);
    VornDecoderGetBoxSizeRaw(dec_, &size);
    VornDecoderGetBoxSizeContents(dec_, &size);
  }

  void ChooseOutputColor() {
    if (request_.output_encoding) {
      // The result is ignored here and below, since a drawn encoding or profile may be refused.
      VornDecoderSetPreferredColorProfile(dec_, &*request_.output_encoding);
    } else if (!request_.output_icc.empty()) {
      VornDecoderSetOutputColorProfile(dec_, nullptr, request_.output_icc.data(),
                                       request_.output_icc.size());
    }
  }

  void ReadProfile(VornColorProfileKind kind) {
    VornColorEncoding encoding;
    VornDecoderGetColorAsEncodedProfile(dec_, kind, &encoding);
    size_t size = 0;
    // Having no ICC profile is allowed, but once a size is given, reading that many bytes must
    // succeed.
    if (!Ok(VornDecoderGetICCProfileSize(dec_, kind, &size))) return;
    std::vector<uint8_t> icc(size);
    FUZZ_CHECK(Ok(VornDecoderGetColorAsICCProfile(dec_, kind, icc.data(), size)));
    Deliver(icc);
  }

  bool WantsPixels() const {
    return (request_.events & VORN_DEC_IMAGE_READY) != 0 && jpeg_.empty() &&
           !outputs_.is_attached();
  }

  bool SetPreviewBuffer() {
    const VornPixelFormat format = FormatFor(dec_, request_);
    size_t size = 0;
    if (!Ok(VornDecoderPreviewOutBufferSize(dec_, &format, &size))) return false;
    // Too large a preview is given up, which was_cut_short then reports, so no comparison follows.
    if (size > kMaxBufferBytes) return false;
    preview_ = std::vector<uint8_t>(size);
    return Ok(VornDecoderSetPreviewOutBuffer(dec_, &format, preview_.data(), size));
  }

  bool GrowJpegBuffer() {
    VornDecoderReleaseJPEGBuffer(dec_);
    // Grows from nothing to 100, then 900, then 7300 bytes. The decoder has released the old
    // buffer by now, so it can be freed.
    jpeg_ = std::vector<uint8_t>(100 + 8 * jpeg_.size());
    return jpeg_.size() <= kMaxBufferBytes &&
           Ok(VornDecoderSetJPEGBuffer(dec_, jpeg_.data(), jpeg_.size()));
  }

  bool RenewBoxBuffer() {
    FUZZ_CHECK(VornDecoderReleaseBoxBuffer(dec_) <= box_.size());
    box_ = std::vector<uint8_t>(manner_.box_buffer_size);
    FUZZ_CHECK(Ok(VornDecoderSetBoxBuffer(dec_, box_.data(), box_.size())));
    // Allows 200 buffers over the whole session, rewind included. Box contents are not hashed, so
    // the size of these buffers cannot alter the deliveries.
    return ++box_buffers_ <= kMaxBoxBuffers;
  }

  bool AnswerBoxComplete() {
    FUZZ_CHECK(VornDecoderReleaseBoxBuffer(dec_) <= box_.size());
    box_ = std::vector<uint8_t>();
    return true;
  }

  void DeliverImage() {
    for (const std::vector<uint8_t>& buffer : outputs_.buffers()) Deliver(buffer);
    outputs_.Drop();
    FUZZ_CHECK(VornDecoderReleaseJPEGBuffer(dec_) <= jpeg_.size());
    // The whole buffer is hashed, including any unwritten end, which is zero because the vector
    // was filled with zeros.
    if (!jpeg_.empty()) Deliver(std::exchange(jpeg_, {}));
  }

  void Deliver(const std::vector<uint8_t>& bytes) {
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    deliveries_.push_back(std::hash<std::string_view>()(view));
  }

  const ByteSpan file_;
  const DecodeRequest request_;
  const DecodeManner manner_;
  const DecodeMishaps mishaps_;

  test::TrackingMemory memory_{kMemoryCap};
  test::SerialRunner runner_;
  // A fixed seed makes the pieces repeat from run to run. The sequence continues across a rewind,
  // so the second pass may be cut differently.
  test::Random random_{1};
  VornDecoder* dec_ = nullptr;

  size_t fed_ = 0;
  std::vector<uint8_t> piece_;
  FrameOutputs outputs_;
  std::vector<uint8_t> preview_;
  std::vector<uint8_t> jpeg_;
  std::vector<uint8_t> box_;

  // Rewind leaves these three alone: the allowances cover both passes, and giving up in the first
  // still rules out a comparison.
  size_t flushes_ = 0;
  size_t box_buffers_ = 0;
  bool gave_up_ = false;
  Deliveries deliveries_;
};

void Run(FileWithChoices input) {
  DecodePlan plan = DrawDecodePlan(input.choices);
  DecodeSession session(input.file, plan);
  const std::optional<Deliveries> deliveries = session.Run();
  if (!plan.compare_with_plain_manner || plan.mishaps.abandon_frame_at) return;
  if (plan.mishaps.failing_allocation || session.was_cut_short()) return;

  // Only the manner is replaced. The request stays the same, and both mishaps are known to be
  // empty here.
  plan.manner = DecodeManner();
  DecodeSession plain_session(input.file, plan);
  const std::optional<Deliveries> plain_deliveries = plain_session.Run();
  if (plain_session.was_cut_short()) return;
  // Both must succeed or both must fail. The next check then compares the hashes in number, order
  // and value.
  FUZZ_CHECK(deliveries.has_value() == plain_deliveries.has_value());
  FUZZ_CHECK(deliveries == plain_deliveries);
}

}  // namespace
}  // namespace vorn::fuzz

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Up to 40 bytes at the end are choices: 100 bytes make a file of 60, while 40 or fewer leave it
  // empty.
  vorn::fuzz::Run({data, size});
  return 0;
}
