// Copies or decompresses the content of one box as it passes through the input window.

#pragma once

#include <cstdint>

#include "vorn/base/span.h"
#include "vorn/decoder/box_header.h"
#include "vorn/decoder/brotli_decoder.h"
#include "vorn/decoder/input_window.h"

namespace vorn {

// Consumes nothing itself: it must have its turn before anyone consumes bytes of the box.
class BoxContentDecoder {
 public:
  // `decompress` matters only for a Brotli box.
  BoxContentDecoder(const VornMemoryManager* memory, const BoxHeader& box, bool decompress);

  // Removes what it writes from the front of `output`. A plain unbounded box is complete at the end
  // of every window.
  StreamResult Process(const InputWindow& window, Span<uint8_t>* output);

 private:
  StreamResult Copy(ByteSpan input, Span<uint8_t>* output);
  StreamResult Decompress(ByteSpan input, bool is_last_input, Span<uint8_t>* output);

  // File positions: of the first byte not yet read, and of the box's end.
  uint64_t next_;
  uint64_t end_;
  bool is_compressed_;
  bool finished_ = false;
  BrotliDecoder brotli_;
};

}  // namespace vorn
