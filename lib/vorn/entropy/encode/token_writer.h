// Writes a token stream with the code that was built for it.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/bit_writer.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"
#include "vorn/entropy/encode/built_entropy_code.h"
#include "vorn/entropy/encode/entropy_token.h"

namespace vorn {

// A token's histogram is entry `context_offset` + its context of `context_map`. Opens its own
// reservations. Only reads the code, so streams may be written on several threads at once.
Status WriteTokensWithBudget(Span<const EntropyToken> tokens, const BuiltEntropyCode& code,
                             Span<const uint8_t> context_map, size_t context_offset,
                             BitWriter& writer, StatsLayer layer, EncoderStatsRecord* stats);

}  // namespace vorn
