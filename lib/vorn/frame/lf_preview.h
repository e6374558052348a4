// Stands in for a group whose coefficients have not arrived: its LF values, enlarged eight times.

#pragma once

#include "vorn/base/plane.h"
#include "vorn/frame/vardct_group.h"
#include "vorn/headers/frame_header.h"
#include "vorn/render/stage_pipeline.h"

namespace vorn {

void DrawGroupFromLf(const FrameHeader& header, const FloatImage& lf, const VarDctGroup& group,
                     const PipelineGroupInput& input);

}  // namespace vorn
