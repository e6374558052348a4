// Builds the content of the 'jbrd' box, from which a decoder restores the JPEG file.

#pragma once

#include "vorn/base/padded_bytes.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"
#include "vorn/headers/jpeg_reconstruction_data.h"

namespace vorn {

// The first three say what a decoder will find elsewhere in the file, and may be left out of the
// box. Whatever they do not vouch for travels in the box.
struct JbrdOptions {
  // The ICC profile that the codestream carries; empty if it describes its colours by fields.
  ByteSpan icc_profile;
  // Whether the file's first 'Exif' box, and its first 'xml ' box, is the one made from the JPEG.
  bool exif_in_box = false;
  bool xmp_in_box = false;

  // 0 to 11.
  int brotli_quality = 0;
};

// Sets the types of `jpeg`'s APP segments. Fails for every file that would not come back identical.
ValueOrStatus<PaddedBytes> BuildJbrdPayload(JpegReconstructionData& jpeg,
                                            const JbrdOptions& options);

}  // namespace vorn
