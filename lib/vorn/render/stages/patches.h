// "Patches": draws the frame's patches.

#pragma once

#include <vorn/memory_manager.h>

#include <memory>

#include "vorn/base/span.h"
#include "vorn/frame/features/patches.h"
#include "vorn/headers/image_metadata.h"
#include "vorn/render/render_stage.h"

namespace vorn {

// With no `extra_channels` only colour is drawn. The arguments must outlive the stage.
std::unique_ptr<RenderStage> MakeStagePatches(const VornMemoryManager* memory,
                                              const PatchTable& patches,
                                              Span<const ExtraChannelInfo> extra_channels);

}  // namespace vorn
