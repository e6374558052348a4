/*
 * Drives the parsing of one file, either a bare codestream or a container of boxes. ProcessInput
 * repeats Step until an outcome has to go to the application. Each step shows the window's bytes
 * to the box and JPEG readers, then runs the current phase, which may consume them. The phases
 * share box_ and phase_: a box header fills in the first and picks the second, and after the
 * content control returns to the next header. Running short of bytes is a failure only once the
 * input is closed, and after a failure ProcessInput keeps returning an error.
 */
#include "vorn/decoder/file_decoder.h"

#include <algorithm>

#include "vorn/base/byte_order.h"

namespace vorn {
namespace {

// The box type and the brand differ only in case: the first names a box, the second is content of
// the file type box.
constexpr BoxType kSignatureBox = {'J', 'X', 'L', ' '};
constexpr BoxType kFileTypeBrand = {'j', 'x', 'l', ' '};

// The brand, a version, and at least one compatible brand.
constexpr uint64_t kMinFileTypeSize = 12;

template <typename Prefix>
bool StartsWith(ByteSpan bytes, const Prefix& prefix) {
  // The size test keeps the comparison inside the bytes. Too few bytes therefore look the same as
  // a mismatch, and callers that care must check the size first.
  return bytes.size() >= std::size(prefix) &&
         std::equal(std::begin(prefix), std::end(prefix), bytes.begin());
}

}  // namespace

// The first byte decides which signature is possible. Empty input takes the first branch and comes
// out as too short. Later bytes are compared only when the full length is there, so a wrong second
// byte may still be reported as too short at first.
VornSignature CheckSignature(ByteSpan bytes) {
  const auto check = [bytes](ByteSpan signature, VornSignature kind) {
    if (bytes.size() < signature.size()) return VORN_SIGNATURE_SHORT;
    return StartsWith(bytes, signature) ? kind : VORN_SIGNATURE_INVALID;
  };
  if (bytes.empty() || bytes[0] == kCodestreamSignature[0]) {
    return check(kCodestreamSignature, VORN_SIGNATURE_BARE_CODESTREAM);
  }
  if (bytes[0] == kContainerSignature[0]) {
    return check(kContainerSignature, VORN_SIGNATURE_CONTAINER);
  }
  return VORN_SIGNATURE_INVALID;
}

// codestream_ is given events_, window_ and jpeg_, so it works on the same input and the same
// spent events as the phases here.
FileDecoder::FileDecoder(const VornMemoryManager* memory, const DecoderSettings& settings,
                         FrameHistory& history)
    : settings_(settings),
      events_(settings),
      boxes_(memory),
      jpeg_(memory),
      codestream_(memory, settings, events_, window_, history, jpeg_) {}

size_t FileDecoder::BasicInfoSizeHint() const {
  if (codestream_.image().has_basic_info()) return 0;
  // The cap keeps the cast from cutting off high bits where size_t has 32 bits.
  return static_cast<size_t>(std::min<uint64_t>(size_hint_, UINT32_MAX));
}

VornDecoderStatus FileDecoder::ProcessInput() {
  if (has_failed_) return VORN_DEC_ERROR;
  // From here on, the settings guarded by SetBeforeStart are fixed.
  has_started_ = true;
  Outcome outcome = Outcome::GoOn();
  while (outcome.goes_on()) outcome = Step();
  has_failed_ =
      outcome.Is(VORN_DEC_ERROR) || (outcome.Is(VORN_DEC_NEEDS_INPUT) && window_.closed());
  return has_failed_ ? VORN_DEC_ERROR : outcome.ToPublic();
}

// Those who only look at a box's content come first, since the phases consume it.
Outcome FileDecoder::Step() {
  // ReadBoxHeader only peeks at the header, so it is passed over here, before anyone looks at the
  // content.
  VORN_TRY(window_.SkipTo(box_.content_begin));
  VORN_STEP(boxes_.Write(window_, events_.Has(VORN_DEC_BOX_COMPLETE)));
  VORN_TRY(jpeg_.CaptureMetadata(window_));
  VORN_STEP(jpeg_.WriteOutput());
  return RunPhase();
}

Outcome FileDecoder::RunPhase() {
  switch (phase_) {
    case BoxParsePhase::kReadSignature:
      return ReadSignature();
    case BoxParsePhase::kReadBoxHeader:
      return ReadBoxHeader();
    case BoxParsePhase::kReadFileType:
      return ReadFileType();
    case BoxParsePhase::kReadPartIndex:
      return ReadPartIndex();
    case BoxParsePhase::kReadCodestream:
      return ReadCodestream();
    case BoxParsePhase::kReadJpegData:
      return ReadJpegData();
    case BoxParsePhase::kSkipBox:
      break;
  }
  return SkipBox();
}

// Consumes nothing: the signature is also the first box, or the start of the codestream.
Status FileDecoder::ReadSignature() {
  const VornSignature signature = CheckSignature(window_.bytes());
  if (signature == VORN_SIGNATURE_SHORT) return Status::NeedsInput();
  VORN_REQUIRE(signature != VORN_SIGNATURE_INVALID);
  is_container_ = signature == VORN_SIGNATURE_CONTAINER;
  if (is_container_) {
    phase_ = BoxParsePhase::kReadBoxHeader;
  } else {
    // A bare codestream is handled as a single box that runs to the end of the file.
    box_.content_end = kEndOfFile;
    BeginCodestreamPart(/*is_last=*/true);
  }
  return Status::Ok();
}

Outcome FileDecoder::ReadBoxHeader() {
  const ByteSpan bytes = window_.bytes();
  const bool wants_boxes = events_.Has(VORN_DEC_BOX);
  if (bytes.empty()) {
    // With no bytes left after a complete image, the file may be over. If boxes are wanted, more
    // of them could still follow, so only closed input settles it.
    if (IsComplete() && (window_.closed() || !wants_boxes)) return VORN_DEC_SUCCESS;
    return VORN_DEC_NEEDS_INPUT;
  }

  // Files may be joined end to end. The next one is left in the window.
  const bool may_have_ended = wants_boxes && IsComplete() && last_part_seen_;
  if (may_have_ended && StartsWith(bytes, kCodestreamSignature)) return VORN_DEC_SUCCESS;
  if (const size_t header_size = BoxHeaderSize(bytes); bytes.size() < header_size) {
    const uint64_t typical_end = kTypicalBasicInfoBytes + header_size;
    // While the header is incomplete, the hint covers the way to a typical end of the basic info.
    // If that end were 108 and the position 40, the hint would be 68. Beyond that end, it is just
    // the header.
    size_hint_ = window_.position() < typical_end ? typical_end - window_.position() : header_size;
  }
  VORN_TRY_ASSIGN(const BoxHeader box, PeekBoxHeader(window_));
  // Must come before BeginBox, which would count the next file's signature box as part of this
  // one.
  if (may_have_ended && box.type == kSignatureBox) return VORN_DEC_SUCCESS;

  VORN_TRY(BeginBox(box));
  if (!wants_boxes) return Outcome::GoOn();
  boxes_.Announce(box, settings_.decompress_boxes);
  return VORN_DEC_BOX;
}

Status FileDecoder::BeginBox(const BoxHeader& box) {
  box_ = box;
  ++num_boxes_;
  // The file type box must be the second box and may not appear anywhere else. The counter has
  // already been raised, so the signature box is number 1.
  VORN_REQUIRE((box.type == kFileTypeBox) == (num_boxes_ == 2));
  // Asks the settings and not events_, because the subscription remains after the event is spent.
  // A second reconstruction box thus reaches the check below and fails, while without a
  // subscription such boxes are simply skipped.
  const bool restores_jpeg = settings_.Subscribes(VORN_DEC_JPEG_READY);
  if (restores_jpeg) jpeg_.NoteBox(box);

  if (box.type == kFileTypeBox) {
    phase_ = BoxParsePhase::kReadFileType;
  } else if (box.type == kCodestreamBox) {
    // A whole codestream counts as the last part, so nothing more of the codestream may follow it.
    VORN_REQUIRE(!last_part_seen_);
    BeginCodestreamPart(/*is_last=*/true);
  } else if (box.type == kCodestreamPartBox) {
    phase_ = BoxParsePhase::kReadPartIndex;
  } else if (box.type == kJpegReconstructionBox && restores_jpeg) {
    VORN_REQUIRE(events_.Has(VORN_DEC_JPEG_READY));
    phase_ = BoxParsePhase::kReadJpegData;
  } else {
    phase_ = BoxParsePhase::kSkipBox;
  }
  return Status::Ok();
}

Status FileDecoder::ReadFileType() {
  VORN_REQUIRE(box_.ContentSize() >= kMinFileTypeSize);
  if (window_.bytes().size() < kFileTypeBrand.size()) return Status::NeedsInput();
  VORN_REQUIRE(StartsWith(window_.bytes(), kFileTypeBrand));
  // Only the brand is read. SkipBox passes over the version and the compatible brands.
  window_.Consume(kFileTypeBrand.size());
  phase_ = BoxParsePhase::kSkipBox;
  return Status::Ok();
}

// Parts are taken in file order, whatever their numbers.
Status FileDecoder::ReadPartIndex() {
  // A box too short for its number must fail here, or the read below would take bytes from the
  // next box.
  VORN_REQUIRE(!last_part_seen_ && box_.content_end - box_.content_begin >= sizeof(uint32_t));
  if (window_.bytes().size() < sizeof(uint32_t)) return Status::NeedsInput();
  const auto index = LoadBigEndian<uint32_t>(window_.bytes().data());
  window_.Consume(sizeof(index));
  BeginCodestreamPart((index & kLastCodestreamPart) != 0);
  return Status::Ok();
}

void FileDecoder::BeginCodestreamPart(bool is_last) {
  last_part_seen_ = is_last;
  codestream_.BeginPart(box_.content_end);
  phase_ = BoxParsePhase::kReadCodestream;
}

Outcome FileDecoder::ReadCodestream() {
  const Outcome outcome = codestream_.Process();
  if (outcome.goes_on()) {
    // No boxes can follow an unbounded one, so a complete image ends the file there even if boxes
    // are wanted.
    const bool wants_boxes = !box_.IsUnbounded() && events_.Has(VORN_DEC_BOX);
    if (IsComplete() && !wants_boxes) return VORN_DEC_SUCCESS;
    phase_ = BoxParsePhase::kSkipBox;
  } else if (outcome.Is(VORN_DEC_NEEDS_INPUT) && window_.position() == box_.content_end) {
    // The part has run out, not necessarily the input: the codestream goes on in a later box.
    phase_ = BoxParsePhase::kReadBoxHeader;
  } else if (!(outcome.Is(VORN_DEC_IMAGE_READY) && jpeg_.has_queued_output())) {
    // Other outcomes go straight to the application. A finished image with JPEG output still
    // queued does not, so that the next step can write that output first.
    return outcome;
  }
  return Outcome::GoOn();
}

Outcome FileDecoder::ReadJpegData() {
  VORN_TRY(jpeg_.ProcessBox(box_, window_));
  phase_ = BoxParsePhase::kReadBoxHeader;
  events_.Take(VORN_DEC_JPEG_READY);
  return VORN_DEC_JPEG_READY;
}

Outcome FileDecoder::SkipBox() {
  if (box_.IsUnbounded()) {
    const bool is_being_read = boxes_.has_buffer() || jpeg_.IsCapturingMetadata();
    // There is no end to skip to, so the file is over unless a reader still wants the content and
    // more input may come.
    if (window_.closed() || !is_being_read) return EndOfFile();
    return window_.SkipTo(kEndOfFile);
  }
  const uint64_t bytes_left = box_.content_end - window_.position();
  if (bytes_left > window_.bytes().size()) {
    // With the box ending at 1000, the position at 400 and 100 bytes in the window, 600 bytes are
    // left and are added to the typical size. The cap keeps the sum from overflowing.
    size_hint_ = kTypicalBasicInfoBytes + std::min<uint64_t>(bytes_left, UINT32_MAX);
  }
  VORN_TRY(window_.SkipTo(box_.content_end));
  phase_ = BoxParsePhase::kReadBoxHeader;
  return Outcome::GoOn();
}

}  // namespace vorn
