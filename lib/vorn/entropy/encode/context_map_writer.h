// Writes a context map in the cheapest of its forms.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/bit_writer.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"

namespace vorn {

// `context_map` uses every index below `num_histograms`. Opens its own reservations.
Status WriteContextMapSection(Span<const uint8_t> context_map, size_t num_histograms,
                              BitWriter& writer, StatsLayer layer, EncoderStatsRecord* stats);

}  // namespace vorn
