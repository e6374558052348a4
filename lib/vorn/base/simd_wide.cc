#include "vorn/base/simd_wide.h"

namespace vorn {

bool HasAvx2() {
#if VORN_HAS_FLOAT8
  // The check includes whether the system saves the upper halves of the registers.
  static const bool has_avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has_avx2;
#else
  return false;
#endif
}

}  // namespace vorn
