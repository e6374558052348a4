// Writes a frame's splines. The encoder does not search for any: they come with its settings.

#pragma once

#include "vorn/base/bit_writer.h"
#include "vorn/base/encoder_stats.h"
#include "vorn/base/status.h"
#include "vorn/frame/features/splines.h"

namespace vorn {

// Fails for an empty set, and when the first spline starts at a negative coordinate, which the
// stream cannot express. `stats` may be null.
Status WriteSplines(const SplineSet& splines, BitWriter& writer, StatsLayer layer,
                    EncoderStatsRecord* stats);

}  // namespace vorn
