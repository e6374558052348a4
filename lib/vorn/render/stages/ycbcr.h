// "YCbCr": from the full-range YCbCr of JFIF (ITU-T T.871) to RGB. The channels are Cb, Y and Cr,
// all centred on zero.

#pragma once

#include <memory>

#include "vorn/render/render_stage.h"

namespace vorn {

std::unique_ptr<RenderStage> MakeStageYcbcr();

}  // namespace vorn
