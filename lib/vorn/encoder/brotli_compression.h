// Brotli compression, for 'brob' and 'jbrd' boxes.

#pragma once

#include "vorn/base/padded_bytes.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"

namespace vorn {

// One whole Brotli stream. `quality` is 0 to 11.
ValueOrStatus<PaddedBytes> BrotliCompress(const VornMemoryManager* memory, ByteSpan bytes,
                                          int quality);

}  // namespace vorn
