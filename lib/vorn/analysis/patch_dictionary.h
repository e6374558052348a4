// What the encoder does with a frame's patches once it has them.

#pragma once

#include "vorn/base/bit_writer.h"
#include "vorn/base/encoder_stats.h"
#include "vorn/base/plane.h"
#include "vorn/base/status.h"
#include "vorn/frame/features/patches.h"

namespace vorn {

// Leaves in `image` what the decoder must have before it draws the patches. Fails for patches that
// do anything but keep, replace or add to the colour.
Status SubtractPatchesFromImage(const PatchTable& patches, FloatImage* image);

// Fails for an empty table. `stats` may be null.
Status WritePatchDictionary(const PatchTable& patches, BitWriter& writer, StatsLayer layer,
                            EncoderStatsRecord* stats);

}  // namespace vorn
