// Keeps the content of a file's first 'Exif' or 'xml ' box, in case the JPEG file needs it back.

#pragma once

#include <cstddef>
#include <optional>

#include "vorn/base/managed_vector.h"
#include "vorn/decoder/box_content_decoder.h"

namespace vorn {

// The box may come before or after the 'jbrd' box that tells whether it is needed.
class MetadataCapture {
 public:
  MetadataCapture(const VornMemoryManager* memory, BoxType type) : type_(type), bytes_(memory) {}

  // Starts capturing if this is the box.
  void NoteBox(const BoxHeader& box);

  // Takes the window's part of the content.
  Status Capture(const InputWindow& window);

  // 0 when the box is not needed.
  void Expect(size_t size) { expected_size_ = size; }

  bool is_capturing() const { return decoder_.has_value(); }
  bool IsMissing() const { return expected_size_ > 0 && !complete_; }

  // Empty when the box is not needed. An oversized box is cut to a size that no segment has.
  ByteSpan content() const { return expected_size_ > 0 ? ByteSpan(bytes_) : ByteSpan(); }

 private:
  const BoxType type_;
  std::optional<BoxContentDecoder> decoder_;
  bool is_unbounded_ = false;
  bool complete_ = false;
  size_t expected_size_ = 0;
  ManagedVector<uint8_t> bytes_;
};

}  // namespace vorn
