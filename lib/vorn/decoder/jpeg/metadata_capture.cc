/*
 * Decodes the first box of one type into memory as the input windows pass by, without consuming
 * them. NoteBox() sets up the decoder, and Capture() feeds it until the content ends or the limit
 * is reached.
 */
#include "vorn/decoder/jpeg/metadata_capture.h"

namespace vorn {
namespace {

// More than a JPEG segment holds.
constexpr size_t kMaxCapturedBytes = 1 << 16;

}  // namespace

void MetadataCapture::NoteBox(const BoxHeader& box) {
  if (box.decoded_type != type_ || complete_) return;
  decoder_.emplace(bytes_.memory(), box, /*decompress=*/true);
  is_unbounded_ = box.IsUnbounded();
}

Status MetadataCapture::Capture(const InputWindow& window) {
  if (!decoder_) return Status::Ok();
  const size_t captured = bytes_.size();
  // Grown to the limit so that the decoder can write right behind the earlier bytes, then cut back
  // to what was filled.
  VORN_TRY(bytes_.ResizeUninitialized(kMaxCapturedBytes));
  Span<uint8_t> room = Span<uint8_t>(bytes_).subspan(captured);
  const StreamResult result = decoder_->Process(window, &room);
  bytes_.Truncate(kMaxCapturedBytes - room.size());
  VORN_REQUIRE(result != StreamResult::kError);

  // In an unbounded box, a complete result counts as the end only once the expected size is there.
  const bool more_may_follow = is_unbounded_ && bytes_.size() < expected_size_;
  complete_ = room.empty() || (result == StreamResult::kComplete && !more_may_follow);
  if (complete_) decoder_.reset();
  return Status::Ok();
}

}  // namespace vorn
