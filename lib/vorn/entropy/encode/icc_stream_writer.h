// Writes an ICC profile in the compressed form of ISO/IEC 18181-1.

#pragma once

#include "vorn/base/bit_writer.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"

namespace vorn {

// Any bytes come back exactly, a valid profile or not. Fails for an empty profile, and for one that
// a reader would refuse as too large.
Status WriteIccStream(ByteSpan profile, BitWriter& writer, StatsLayer layer,
                      EncoderStatsRecord* stats);

}  // namespace vorn
