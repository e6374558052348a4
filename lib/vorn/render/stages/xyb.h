// "XYB": from XYB to linear RGB in the output's primaries or, if the output is XYB too, to the
// scaled form of it that applications get.

#pragma once

#include <memory>

#include "vorn/render/output_color_info.h"
#include "vorn/render/render_stage.h"

namespace vorn {

std::unique_ptr<RenderStage> MakeStageXyb(const OutputColorInfo& color);

}  // namespace vorn
