// "Upsample": enlarges one channel 2, 4 or 8 times in both directions.

#pragma once

#include <cstddef>
#include <memory>

#include "vorn/render/render_stage.h"
#include "vorn/render/upsampler.h"

namespace vorn {

// Stages can share an upsampler: an image may have thousands of channels to enlarge alike.
std::unique_ptr<RenderStage> MakeStageUpsample(std::shared_ptr<const Upsampler> upsampler,
                                               size_t channel);

}  // namespace vorn
