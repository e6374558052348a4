// Boxes as the application sees them: the last one announced, and the buffer for its content.

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "vorn/decoder/box_content_decoder.h"
#include "vorn/decoder/outcome.h"

namespace vorn {

class BoxOutput {
 public:
  explicit BoxOutput(const VornMemoryManager* memory) : memory_(memory) {}

  void Announce(const BoxHeader& box, bool decompress);

  // Nothing before the first box.
  const std::optional<BoxHeader>& announced_box() const { return box_; }

  Status SetBuffer(Span<uint8_t> buffer);
  // Returns the room that was left.
  size_t ReleaseBuffer();
  bool has_buffer() const { return room_.has_value(); }

  // Writes the window's part of the content, if a buffer was set for this box.
  Outcome Write(const InputWindow& window, bool report_completion);

 private:
  const VornMemoryManager* memory_;
  std::optional<BoxHeader> box_;
  std::optional<BoxContentDecoder> content_;
  // The unwritten end of the application's buffer.
  std::optional<Span<uint8_t>> room_;
  bool buffer_is_for_this_box_ = false;
};

}  // namespace vorn
