// Writes the two VarDCT records of the LF global section that are not field bundles.

#pragma once

#include "vorn/base/bit_writer.h"
#include "vorn/base/encoder_stats.h"
#include "vorn/base/status.h"
#include "vorn/frame/vardct/block_context_map.h"
#include "vorn/frame/vardct/chroma_from_luma_map.h"

namespace vorn {

// `stats` may be null.
Status WriteBlockContextMap(const BlockContextMap& map, BitWriter& writer,
                            EncoderStatsRecord* stats);
Status WriteLfChannelCorrelation(const ChromaFromLumaMap& map, BitWriter& writer,
                                 EncoderStatsRecord* stats);

}  // namespace vorn
