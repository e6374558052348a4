// "HChromaUps" and "VChromaUps": double a subsampled chroma channel in one direction, with weights
// of 3/4 and 1/4.

#pragma once

#include <cstddef>
#include <memory>

#include "vorn/render/render_stage.h"

namespace vorn {

enum class ChromaAxis { kHorizontal, kVertical };

std::unique_ptr<RenderStage> MakeStageChromaUpsample(size_t channel, ChromaAxis axis);

}  // namespace vorn
