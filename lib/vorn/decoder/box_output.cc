/*
 * Passes the content of the last announced box to the application's buffer. SetBuffer needs an
 * earlier Announce; a buffer kept from a previous box stays held until ReleaseBuffer, but Write
 * leaves it alone.
 */
#include "vorn/decoder/box_output.h"

namespace vorn {

void BoxOutput::Announce(const BoxHeader& box, bool decompress) {
  box_ = box;
  content_.emplace(memory_, box, decompress);
  buffer_is_for_this_box_ = false;
}

Status BoxOutput::SetBuffer(Span<uint8_t> buffer) {
  VORN_REQUIRE(box_ && !has_buffer());
  room_ = buffer;
  buffer_is_for_this_box_ = true;
  return Status::Ok();
}

size_t BoxOutput::ReleaseBuffer() {
  const size_t room = room_ ? room_->size() : 0;
  room_.reset();
  buffer_is_for_this_box_ = false;
  return room;
}

Outcome BoxOutput::Write(const InputWindow& window, bool report_completion) {
  if (!buffer_is_for_this_box_) return Outcome::GoOn();
  // Process shortens room_ itself, so ReleaseBuffer can report the bytes left unwritten.
  const StreamResult result = content_->Process(window, &*room_);
  VORN_REQUIRE(result != StreamResult::kError);
  if (result == StreamResult::kOutputFull) return VORN_DEC_BOX_BUFFER_FULL;
  if (result == StreamResult::kComplete && report_completion) return VORN_DEC_BOX_COMPLETE;
  return Outcome::GoOn();
}

}  // namespace vorn
