// Reads the content of a 'jbrd' box.

#pragma once

#include "vorn/base/span.h"
#include "vorn/base/status.h"
#include "vorn/headers/jpeg_reconstruction_data.h"

namespace vorn {

// Fills an empty record with all that the box holds. The ICC, Exif and XMP segments get only their
// sizes. Needs input when `content` ends inside the header fields.
Status DecodeJpegReconstructionData(ByteSpan content, JpegReconstructionData& jpeg);

}  // namespace vorn
