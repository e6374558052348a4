// The value that a quantised HF coefficient stands for, in steps. Coefficients cluster around 0, so
// the best guess lies a little closer to 0 than the integer itself.

#pragma once

#include <cstdint>

#include "vorn/base/simd.h"

namespace vorn {

// +-1 gives +-`value_of_one`, and any larger q gives q - `pull` / q.
VORN_INLINE Float4 AdjustQuantBias(Int4 quantized, Float4 value_of_one, Float4 pull) {
  const Float4 q = ToFloat(quantized);
  const Mask<float> is_small = Abs(q) < 1.125f;
  const Float4 small = ZeroIf(q == 0.0f, q * value_of_one);
  return Select(is_small, small, q - pull * DivideByNonZero(1.0f, Select(is_small, 1.0f, q)));
}

// One lane of the above.
constexpr float AdjustQuantBias(int32_t quantized, float value_of_one, float pull) {
  const auto q = static_cast<float>(quantized);
  if (quantized == 0) return 0.0f;
  return quantized == 1 || quantized == -1 ? q * value_of_one : q - pull * (1.0f / q);
}

}  // namespace vorn
