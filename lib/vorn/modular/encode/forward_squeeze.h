// Splits channels into averages and residuals of half the size.

#pragma once

#include "vorn/base/span.h"
#include "vorn/modular/modular_image.h"

namespace vorn {

// Reversible as long as the residuals fit 32 bits, for which samples of 30 bits suffice.
Status ForwardSqueeze(ModularImage& image, Span<const SqueezeStep> steps);

}  // namespace vorn
