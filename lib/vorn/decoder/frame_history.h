// What is known about the frames of a file, kept across rewinds so that skipping can leave out the
// frames that nothing later needs.
//
// Frames are counted in stream order, without the preview. A "still" is a run of frames that the
// application sees as one.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/managed_vector.h"

namespace vorn {

class FrameHistory {
 public:
  explicit FrameHistory(const VornMemoryManager* memory)
      : frames_(memory), first_frame_of_still_(memory) {}

  void Clear();

  // For every frame header, in order. Slot masks are as in FrameHeader::SavedSlotMask.
  Status NoteFrame(size_t frame, size_t still, uint32_t saved_slots);
  // Until this is known, the frame counts as reading every slot.
  void NoteReferences(size_t frame, uint32_t referenced_slots);

  // Works out which frames must be decoded for everything from `still` on to come out right.
  void PlanSkipTo(size_t still);

  // False only when the plan knows that the frame can be left out.
  bool MayBeRequired(size_t frame) const { return frame >= plan_end_ || frames_[frame].required; }

 private:
  static constexpr uint8_t kAllSlots = 0xFF;

  struct FrameReference {
    uint8_t saved_slots;
    uint8_t referenced_slots = kAllSlots;
    bool required = false;
  };

  ManagedVector<FrameReference> frames_;
  ManagedVector<size_t> first_frame_of_still_;
  // `required` is valid for the frames before this one.
  size_t plan_end_ = 0;
};

}  // namespace vorn
