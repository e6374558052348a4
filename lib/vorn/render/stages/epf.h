// "EPF0", "EPF1" and "EPF2": the passes of the edge-preserving filter. Each pixel becomes a mean of
// itself and some neighbours, whose weights fall with the sum of absolute differences (SAD) between
// the patches around the two, and fall faster where the block's sigma is small.

#pragma once

#include <vorn/memory_manager.h>

#include <memory>

#include "vorn/base/plane.h"
#include "vorn/headers/restoration_filter.h"
#include "vorn/render/render_stage.h"

namespace vorn {

// `inverse_sigma` (see epf_sigma.h) must outlive the stage. Null if the filter is off or `pass` is
// not 0, 1 or 2.
std::unique_ptr<RenderStage> MakeStageEpf(const VornMemoryManager* memory,
                                          const RestorationFilter& filter,
                                          const FloatPlane& inverse_sigma, int pass);

}  // namespace vorn
