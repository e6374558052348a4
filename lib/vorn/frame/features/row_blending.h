// Blends one row of a layer (a frame or a patch) with one row of a background, in all channels.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/managed_vector.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"
#include "vorn/headers/image_metadata.h"

namespace vorn {

// "Above" and "below" say where the layer lies.
enum class BlendOp : uint8_t {
  kKeep = 0,
  kReplace = 1,
  kAdd = 2,
  kMultiply = 3,
  kAlphaBlendAbove = 4,
  kAlphaBlendBelow = 5,
  kWeightedAddAbove = 6,
  kWeightedAddBelow = 7,
};
inline constexpr uint32_t kNumBlendOps = 8;

constexpr bool UsesAlpha(BlendOp op) { return op >= BlendOp::kAlphaBlendAbove; }
constexpr bool UsesClamp(BlendOp op) { return op >= BlendOp::kMultiply; }

struct BlendOpParams {
  BlendOp op = BlendOp::kKeep;
  // Counts extra channels only.
  uint32_t alpha_channel = 0;
  // Clamps the alpha, or the factor of a multiplication, to [0, 1].
  bool clamp = false;
};

// Row pointers by channel: three colour channels, then every extra channel. Each points at the
// first sample to blend. An output row may be the same channel's background or layer row.
struct BlendRows {
  const float* const* background;
  const float* const* layer;
  float* const* out;
};

// Blends `length` samples and touches no others. `ops` has one entry for the colour channels and
// then one per extra channel. `scratch` is bound to a memory manager and belongs to the calling
// thread; it grows as needed, so keep it between rows.
Status BlendRowChannels(const BlendRows& rows, size_t length, Span<const BlendOpParams> ops,
                        Span<const ExtraChannelInfo> extra_channels, ManagedVector<float>* scratch);

// Divides the colours by alpha, or by 2^-26 where alpha is smaller.
void UnpremultiplyRow(float* red, float* green, float* blue, const float* alpha, size_t length);

}  // namespace vorn
