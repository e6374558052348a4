/*
 * Keeps per frame which slots it saves and reads, and from that marks, going backwards, which
 * frames a skip must still decode.
 */
#include "vorn/decoder/frame_history.h"

namespace vorn {

void FrameHistory::Clear() {
  frames_.Release();
  first_frame_of_still_.Release();
  plan_end_ = 0;
}

Status FrameHistory::NoteFrame(size_t frame, size_t still, uint32_t saved_slots) {
  VORN_ASSERT(frame <= frames_.size() && still <= first_frame_of_still_.size());
  if (frame == frames_.size()) VORN_TRY(frames_.PushBack({static_cast<uint8_t>(saved_slots)}));
  if (still == first_frame_of_still_.size()) VORN_TRY(first_frame_of_still_.PushBack(frame));
  return Status::Ok();
}

void FrameHistory::NoteReferences(size_t frame, uint32_t referenced_slots) {
  frames_[frame].referenced_slots = static_cast<uint8_t>(referenced_slots);
}

// Walks back from the target with the set of slots whose content matters at that point.
void FrameHistory::PlanSkipTo(size_t still) {
  plan_end_ = 0;
  // With an unknown target the plan stays empty, and MayBeRequired then holds for every frame.
  if (still >= first_frame_of_still_.size()) return;
  plan_end_ = first_frame_of_still_[still];
  const auto needed_before = [](const FrameReference& frame, uint32_t needed_after) {
    // Slots the frame overwrites are not needed before it, but those it reads are: needed 0b0110,
    // saved 0b0010 and referenced 0b0001 give 0b0101.
    return (needed_after & ~uint32_t{frame.saved_slots}) | frame.referenced_slots;
  };
  uint32_t needed = needed_before(frames_[plan_end_], kAllSlots);
  for (size_t i = plan_end_; i-- > 0;) {
    FrameReference& frame = frames_[i];
    frame.required = (frame.saved_slots & needed) != 0;
    if (frame.required) needed = needed_before(frame, needed);
  }
}

}  // namespace vorn
