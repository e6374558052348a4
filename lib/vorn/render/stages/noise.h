// "ConvNoise" and "AddNoise": take the low frequencies out of the three random channels that start
// at `first_noise_channel`, and add what remains to the XYB channels.

#pragma once

#include <cstddef>
#include <memory>

#include "vorn/frame/features/noise.h"
#include "vorn/frame/vardct/chroma_from_luma_map.h"
#include "vorn/render/render_stage.h"

namespace vorn {

inline constexpr size_t kNumNoiseChannels = 3;

std::unique_ptr<RenderStage> MakeStageConvNoise(size_t first_noise_channel);

std::unique_ptr<RenderStage> MakeStageAddNoise(const NoiseIntensityTable& table,
                                               const ChromaFromLumaMap& chroma_from_luma,
                                               size_t first_noise_channel);

}  // namespace vorn
