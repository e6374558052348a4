// "WritePixelCB": hands finished rows to the application, in its pixel format and orientation.

#pragma once

#include <vorn/memory_manager.h>

#include <cstddef>
#include <memory>
#include <optional>

#include "vorn/render/image_output.h"
#include "vorn/render/render_stage.h"

namespace vorn {

// `alpha` is the index of the extra channel that goes with the colour; without one, pixels are
// opaque. The init callback runs in ReserveThreadScratch, and the destroy callback before the next
// init or with the stage's destructor.
std::unique_ptr<RenderStage> MakeStageWriteOutput(const VornMemoryManager* memory,
                                                  const ImageOutput& output,
                                                  std::optional<size_t> alpha);

}  // namespace vorn
