// Parses a JPEG file (ITU-T T.81), keeping every byte that is needed to write it again.

#pragma once

#include "vorn/base/span.h"
#include "vorn/base/status.h"
#include "vorn/headers/jpeg_reconstruction_data.h"

namespace vorn {

// Fills an empty record, except for the types of its APP segments. Accepts sequential and
// progressive Huffman coding of 8-bit samples in one to four components.
Status ReadJpegFile(ByteSpan file, JpegReconstructionData& jpeg);

}  // namespace vorn
