// "WriteIB" and "WriteI3F": keep the rendered frame in planes, which they allocate while the
// pipeline is built. The targets must outlive the stages.

#pragma once

#include <vorn/memory_manager.h>

#include <cstddef>
#include <memory>

#include "vorn/base/plane.h"
#include "vorn/headers/color_encoding.h"
#include "vorn/headers/image_with_metadata.h"
#include "vorn/render/render_stage.h"

namespace vorn {

// The colour channels, labelled as `encoding`, and the first `num_extra_channels` after them.
std::unique_ptr<RenderStage> MakeStageWriteImage(ImageWithMetadata* target,
                                                 const ColorEncoding& encoding,
                                                 size_t num_extra_channels);

// The colour channels only.
std::unique_ptr<RenderStage> MakeStageWritePlanes(const VornMemoryManager* memory,
                                                  FloatImage* target);

}  // namespace vorn
