// Chooses the varblocks of a tile: first the cheapest transform for each block, then larger
// transforms wherever they cost less than the varblocks that they replace.

#pragma once

#include <cstdint>

#include "vorn/base/encoder_stats.h"
#include "vorn/base/rect.h"
#include "vorn/base/speed_tier.h"
#include "vorn/frame/vardct/transform_kind_map.h"
#include "vorn/vardct_enc/transform_cost.h"

namespace vorn {

// Faster tiers use the 8x8 DCT throughout.
inline constexpr SpeedTier kFastestTransformSearchTier = 5;

// The kinds that the search can choose: up to 64x64, without the two that are four times as long
// as they are wide.
inline constexpr uint32_t kSearchedKindsMask = (KindBit(TransformKind::kDct128x128) - 1) &
                                               ~KindBit(TransformKind::kDct32x8) &
                                               ~KindBit(TransformKind::kDct8x32);

struct TransformChoiceConfig {
  TransformCostModel costs;
  float distance;
  SpeedTier speed_tier;
  int32_t decoding_speed_tier;
};

// `tile` is in blocks.
void ChooseTransformsInTile(const TransformChoiceConfig& config, const Rect& tile,
                            const ChromaFactors& chroma, VarblockCoefficients* scratch,
                            TransformKindMap* kinds);

// Adds the varblocks of the map to the record's block counts, so that they sum up regions and
// frames.
void FillTransformKindStats(const TransformKindMap& kinds, EncoderStatsRecord* stats);

}  // namespace vorn
