// "Splines": adds the frame's splines to the colour channels.

#pragma once

#include <memory>

#include "vorn/frame/features/splines.h"
#include "vorn/render/render_stage.h"

namespace vorn {

// `splines` must be prepared for drawing, and outlive the stage.
std::unique_ptr<RenderStage> MakeStageSplines(const SplineSet& splines);

}  // namespace vorn
