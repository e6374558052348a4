// Brotli compression, for 'brob' and 'jbrd' boxes.

#pragma once

#include "vorn/base/padded_bytes.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"

namespace vorn {

// Appends one whole Brotli stream of `bytes` to `output`. `quality` is 0 to 11.
Status BrotliCompress(ByteSpan bytes, int quality, PaddedBytes* output);

}  // namespace vorn
