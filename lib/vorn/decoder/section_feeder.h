// Hands the sections of one frame to its decoder as their bytes arrive.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/managed_vector.h"
#include "vorn/decoder/codestream_input.h"
#include "vorn/frame/frame_decoder.h"

namespace vorn {

// A section may have to wait for one that comes later in the stream, so the reading position stays
// at the first section that is not decoded yet.
class SectionFeeder {
 public:
  // `decoder` has read its table of contents, and `input` stands at the first section.
  SectionFeeder(const VornMemoryManager* memory, FrameDecoder& decoder, CodestreamInput& input)
      : decoder_(decoder),
        input_(input),
        bytes_left_(decoder.section_bytes()),
        decoded_(memory),
        batch_(memory) {}

  // Offers every whole section at hand.
  Status Feed();

  bool IsDone() const { return next_section_ == decoder_.toc().size(); }

  // From the reading position to the frame's end.
  uint64_t bytes_left() const { return bytes_left_; }

 private:
  Status GatherBatch(ByteSpan bytes);
  void AdvancePastDecodedSections();

  FrameDecoder& decoder_;
  CodestreamInput& input_;
  uint64_t bytes_left_;
  // Both count in stream order.
  size_t next_section_ = 0;
  ManagedVector<bool> decoded_;
  ManagedVector<SectionInput> batch_;
};

}  // namespace vorn
