// "FromLinear" and "ToLinear": the transfer function of the pixels' encoding, and its inverse.

#pragma once

#include <memory>

#include "vorn/render/output_color_info.h"
#include "vorn/render/render_stage.h"

namespace vorn {

// Both give null for a transfer function that is unknown.
std::unique_ptr<RenderStage> MakeStageFromLinear(const OutputColorInfo& color);
std::unique_ptr<RenderStage> MakeStageToLinear(const OutputColorInfo& color);

}  // namespace vorn
