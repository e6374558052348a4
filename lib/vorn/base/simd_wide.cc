#include "vorn/base/simd_wide.h"

#if VORN_HAS_FLOAT8
#include <cpuid.h>

#include <cstdint>
#endif

namespace vorn {
namespace {

#if VORN_HAS_FLOAT8
// Asked of the processor directly: the compiler's own check would give the library a static
// constructor.
bool ProcessorHasAvx2() {
  constexpr uint32_t kOsxsave = 1u << 27;  // CPUID leaf 1, ECX
  constexpr uint32_t kAvx = 1u << 28;      // CPUID leaf 1, ECX
  constexpr uint32_t kAvx2 = 1u << 5;      // CPUID leaf 7, EBX
  constexpr uint32_t kSseAndAvxState = 6;  // XCR0: XMM and YMM registers
  uint32_t eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  if ((ecx & kOsxsave) == 0 || (ecx & kAvx) == 0) return false;
  // The system must save the upper halves of the registers.
  uint32_t xcr0_low, xcr0_high;
  __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
  if ((xcr0_low & kSseAndAvxState) != kSseAndAvxState) return false;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  return (ebx & kAvx2) != 0;
}
#endif

}  // namespace

bool HasAvx2() {
#if VORN_HAS_FLOAT8
  static const bool has_avx2 = ProcessorHasAvx2();
  return has_avx2;
#else
  return false;
#endif
}

}  // namespace vorn
