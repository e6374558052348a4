// Rebuilds the APP segments of a JPEG file whose payloads travel outside the 'jbrd' box.

#pragma once

#include <cstddef>

#include "vorn/base/span.h"
#include "vorn/base/status.h"
#include "vorn/headers/jpeg_reconstruction_data.h"

namespace vorn {

// For an ICC, Exif or XMP segment. The functions below rely on it.
bool HasRoomForSignature(const JpegAppMarker& app);

// The size that the content of the 'Exif' or 'xml ' box must have, or 0 if the file can be written
// without that box. Fails if the record has several such segments.
ValueOrStatus<size_t> ExifBoxSize(const JpegReconstructionData& jpeg);
ValueOrStatus<size_t> XmpBoxSize(const JpegReconstructionData& jpeg);

// Each fails unless the sizes agree, and does nothing if the record has no such segment.
Status FillIccMarkers(ByteSpan profile, JpegReconstructionData& jpeg);
Status FillExifMarker(ByteSpan box_content, JpegReconstructionData& jpeg);
Status FillXmpMarker(ByteSpan box_content, JpegReconstructionData& jpeg);

}  // namespace vorn
