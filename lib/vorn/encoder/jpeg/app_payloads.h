// Recognises the ICC, Exif and XMP segments of a JPEG file.

#pragma once

#include <algorithm>
#include <optional>

#include "vorn/base/span.h"
#include "vorn/headers/jpeg_syntax.h"

namespace vorn {

inline bool HasSignature(ByteSpan segment, const JpegAppSignature& signature) {
  return segment[0] == signature.marker &&
         segment.size() >= kJpegSegmentHeaderSize + signature.text.size() &&
         std::equal(signature.text.begin(), signature.text.end(),
                    segment.begin() + kJpegSegmentHeaderSize);
}

// Nothing if the segment is of another kind, or ends before its payload starts.
inline std::optional<ByteSpan> AppPayload(ByteSpan segment, const JpegAppSignature& signature) {
  if (!HasSignature(segment, signature) || segment.size() < signature.payload_offset) {
    return std::nullopt;
  }
  return segment.subspan(signature.payload_offset);
}

}  // namespace vorn
