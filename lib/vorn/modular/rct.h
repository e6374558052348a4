// The reversible colour transform: three channels are permuted, and then decorrelated in one of
// seven ways. Its arithmetic wraps in 32 bits, so it is reversible for any samples.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/parallel.h"
#include "vorn/modular/modular_image.h"

namespace vorn {

// Fails unless the three channels from `begin` on have one shape.
Status ForwardRct(ModularImage& image, size_t begin, uint32_t rct_type, RunnerHandle runner);
Status InverseRct(ModularImage& image, size_t begin, uint32_t rct_type, RunnerHandle runner);

}  // namespace vorn
