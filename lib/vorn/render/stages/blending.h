// "Blending": puts the frame onto the canvas, over frames that were saved earlier.

#pragma once

#include <vorn/memory_manager.h>

#include <memory>

#include "vorn/frame/features/reference_slots.h"
#include "vorn/headers/frame_header.h"
#include "vorn/render/render_stage.h"

namespace vorn {

// An empty slot is a background of zeros. The stage is unusable when a background does not cover
// the canvas, or when that of the colours was saved before the colour transform. The header's
// codestream headers and the images in the slots must outlive the stage.
std::unique_ptr<RenderStage> MakeStageBlending(const VornMemoryManager* memory,
                                               const FrameHeader& header,
                                               const ReferenceSlots& slots);

}  // namespace vorn
