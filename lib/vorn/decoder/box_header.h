// The header of a container box (ISO/IEC 18181-2).

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/span.h"
#include "vorn/base/status.h"
#include "vorn/decoder/input_window.h"
#include "vorn/headers/box_types.h"

namespace vorn {

struct BoxHeader {
  bool IsUnbounded() const { return content_end == kEndOfFile; }

  // Both are 0 for an unbounded box.
  uint64_t ContentSize() const { return IsUnbounded() ? 0 : content_end - content_begin; }
  uint64_t RawSize() const { return IsUnbounded() ? 0 : content_end - begin; }

  BoxType type{};
  // For a Brotli box, the type of the box inside it.
  BoxType decoded_type{};
  // File positions.
  uint64_t begin = 0;
  uint64_t content_begin = 0;
  uint64_t content_end = 0;
};

// The size of the header with which `bytes` begin; the smaller one while they are too few to tell.
size_t BoxHeaderSize(ByteSpan bytes);

// The header at the start of the window. Consumes nothing.
ValueOrStatus<BoxHeader> PeekBoxHeader(const InputWindow& window);

}  // namespace vorn
