// Writes the JPEG file that a complete JpegReconstructionData describes.

#pragma once

#include "vorn/base/status.h"
#include "vorn/decoder/jpeg/jpeg_output.h"
#include "vorn/headers/jpeg_reconstruction_data.h"

namespace vorn {

// Fails if the record is inconsistent, or if the sink overflows.
Status WriteJpeg(const JpegReconstructionData& jpeg, JpegByteSink& sink);

}  // namespace vorn
