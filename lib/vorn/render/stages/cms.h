// "Cms": from linear light to the output encoding through the application's colour management.

#pragma once

#include <memory>

#include "vorn/render/output_color_info.h"
#include "vorn/render/render_stage.h"

namespace vorn {

// Gives a null stage when there is no CMS or the output encoding is linear already.
ValueOrStatus<std::unique_ptr<RenderStage>> MakeStageCms(const OutputColorInfo& color);

}  // namespace vorn
