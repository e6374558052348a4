// Writes the description of an entropy code.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/bit_writer.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"
#include "vorn/entropy/encode/built_entropy_code.h"

namespace vorn {

// Writes a code that was built earlier. `context_map` uses every histogram of `code`.
Status WriteStoredEntropyCode(const BuiltEntropyCode& code, Span<const uint8_t> context_map,
                              BitWriter& writer, StatsLayer layer, EncoderStatsRecord* stats);

// The size of the description without its context map and histograms.
ValueOrStatus<uint64_t> EntropyCodeHeaderBits(const BuiltEntropyCode& code);

}  // namespace vorn
