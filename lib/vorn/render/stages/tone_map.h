// "ToneMapping": fits PQ or HLG content to the display that the application has named. It takes
// linear light whose 1 is the image's peak, and gives linear light whose 1 is the display's.

#pragma once

#include <memory>

#include "vorn/render/output_color_info.h"
#include "vorn/render/render_stage.h"

namespace vorn {

// Null when there is nothing to do. PQ is absolute and "FromLinear" takes 1 for the image's peak,
// so unless `cms_follows`, pixels on their way to PQ are left on the image's scale.
std::unique_ptr<RenderStage> MakeStageToneMapping(const OutputColorInfo& color, bool cms_follows);

}  // namespace vorn
