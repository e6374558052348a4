// "Gab": the 3x3 smoothing of the colour channels that undoes the encoder's sharpening.

#pragma once

#include <memory>

#include "vorn/headers/restoration_filter.h"
#include "vorn/render/render_stage.h"

namespace vorn {

// Null if the smoothing is off.
std::unique_ptr<RenderStage> MakeStageGaborLike(const RestorationFilter& filter);

}  // namespace vorn
