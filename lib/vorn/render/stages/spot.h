// "Spot": lays the ink of one spot-colour extra channel over the colour channels.

#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "vorn/render/render_stage.h"

namespace vorn {

// `spot_color` is the ink's three components, then its solidity.
std::unique_ptr<RenderStage> MakeStageSpot(size_t extra_channel,
                                           const std::array<float, 4>& spot_color);

}  // namespace vorn
