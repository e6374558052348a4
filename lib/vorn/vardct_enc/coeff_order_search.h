// Chooses and writes scan orders that visit the coefficients which are rarely zero first. Sets of
// order buckets are masks with bit b for bucket b.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/bit_writer.h"
#include "vorn/base/encoder_stats.h"
#include "vorn/base/speed_tier.h"
#include "vorn/base/status.h"
#include "vorn/frame/vardct/coefficient_image.h"
#include "vorn/frame/vardct/transform_kind_map.h"
#include "vorn/headers/frame_sizes.h"

namespace vorn {

struct OrderBuckets {
  uint32_t used = 0;
  // Those of them whose orders follow from statistics. The others keep the natural order.
  uint32_t computed = 0;
};

OrderBuckets ComputeUsedOrderBuckets(SpeedTier speed_tier, const TransformKindMap& kinds);

// Fills in `orders`, the storage of one pass, for the used buckets that are neither in `fixed` nor
// in `written`, and adds to `written` those that have to be sent.
Status BuildCoeffOrders(SpeedTier speed_tier, const CoefficientImage32& coefficients,
                        const TransformKindMap& kinds, const FrameSizes& sizes,
                        OrderBuckets buckets, uint32_t fixed, uint32_t* written, uint32_t* orders);

// Writes the orders of `written`, but not the mask itself. `stats` may be null.
Status WriteCoeffOrders(uint32_t written, const uint32_t* orders, BitWriter& writer,
                        StatsLayer layer, EncoderStatsRecord* stats);

}  // namespace vorn
