// Turns an ICC profile into the commands and data from which a reader restores it.

#pragma once

#include "vorn/base/padded_bytes.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"

namespace vorn {

// Trusts nothing in the profile: what is not understood is passed on as it is.
ValueOrStatus<PaddedBytes> PredictIccStream(const VornMemoryManager* memory, ByteSpan profile);

}  // namespace vorn
