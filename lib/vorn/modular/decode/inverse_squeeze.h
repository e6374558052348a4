// Merges averages and residuals back into channels of twice the size.

#pragma once

#include "vorn/base/parallel.h"
#include "vorn/base/span.h"
#include "vorn/modular/modular_image.h"

namespace vorn {

// Undoes `steps` from the last to the first.
Status InverseSqueeze(ModularImage& image, Span<const SqueezeStep> steps, RunnerHandle runner);

}  // namespace vorn
