// Eight float lanes, for x86 processors with AVX2, chosen at run time.
//
// A loop whose cost lies in divisions and square roots runs twice as fast on them: such processors
// work eight lanes of those in the time of four. Each lane of a Float8 computes exactly what a
// lane of a Float4 computes, one correctly rounded IEEE operation at a time; FMA is not enabled, so
// nothing can be contracted.
//
// Only a function marked VORN_AVX2_LOOP may use Float8, and it may run only where HasAvx2(). It
// inlines all that it calls, so that code written for both widths (a template over the vector)
// is compiled for AVX2 there alone. Such code must be VORN_INLINE: a copy of it compiled for the
// base target would pass Float8 on the stack, where AVX2 code passes it in registers.

#pragma once

#include <cstddef>

#include "vorn/base/simd.h"

#if HWY_ARCH_X86
#include <immintrin.h>

#define VORN_HAS_FLOAT8 1
#define VORN_AVX2_LOOP __attribute__((target("avx2"), flatten))
// Not VORN_INLINE: GCC refuses to force these into the width-neutral templates that call them,
// whose own copies are never used.
#define VORN_AVX2 inline __attribute__((target("avx2")))
#else
#define VORN_HAS_FLOAT8 0
#endif

namespace vorn {

// Whether Float8 may be used. False where there is none.
bool HasAvx2();

// For code written once for both widths.
template <typename Vector>
Vector LoadVector(const float* from);

template <>
VORN_INLINE Float4 LoadVector<Float4>(const float* from) {
  return Load(from);
}

#if VORN_HAS_FLOAT8

struct Mask8 {
  __m256 raw;
};

struct Float8 {
  static constexpr size_t kSize = 8;

  Float8() = default;
  VORN_AVX2 explicit Float8(__m256 vector) : raw(vector) {}
  VORN_AVX2 Float8(float scalar) : raw(_mm256_set1_ps(scalar)) {}

  friend VORN_AVX2 Float8 operator+(Float8 a, Float8 b) {
    return Float8(_mm256_add_ps(a.raw, b.raw));
  }
  friend VORN_AVX2 Float8 operator-(Float8 a, Float8 b) {
    return Float8(_mm256_sub_ps(a.raw, b.raw));
  }
  friend VORN_AVX2 Float8 operator*(Float8 a, Float8 b) {
    return Float8(_mm256_mul_ps(a.raw, b.raw));
  }
  // Ordered: false where either is NaN, as for Float4.
  friend VORN_AVX2 Mask8 operator>(Float8 a, Float8 b) {
    return {_mm256_cmp_ps(a.raw, b.raw, _CMP_GT_OQ)};
  }

  __m256 raw;
};

template <>
VORN_AVX2 Float8 LoadVector<Float8>(const float* from) {
  return Float8(_mm256_loadu_ps(from));
}
VORN_AVX2 void Store(Float8 v, float* to) { _mm256_storeu_ps(to, v.raw); }

// The lanes of `low`, then those of `high`.
VORN_AVX2 Float8 FromHalves(Float4 low, Float4 high) {
  return Float8(_mm256_set_m128(high.raw.raw, low.raw.raw));
}

VORN_AVX2 Float4 LowerHalf(Float8 v) { return Float4(Float4::Raw{_mm256_castps256_ps128(v.raw)}); }
VORN_AVX2 Float4 UpperHalf(Float8 v) {
  return Float4(Float4::Raw{_mm256_extractf128_ps(v.raw, 1)});
}

VORN_AVX2 Float8 Select(Mask8 mask, Float8 yes, Float8 no) {
  return Float8(_mm256_blendv_ps(no.raw, yes.raw, mask.raw));
}

VORN_AVX2 bool AllTrue(Mask8 mask) { return _mm256_movemask_ps(mask.raw) == 0xFF; }

VORN_AVX2 Float8 Abs(Float8 v) { return Float8(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), v.raw)); }

VORN_AVX2 Float8 CopySign(Float8 magnitude, Float8 sign) {
  const __m256 sign_bit = _mm256_set1_ps(-0.0f);
  return Float8(
      _mm256_or_ps(_mm256_andnot_ps(sign_bit, magnitude.raw), _mm256_and_ps(sign_bit, sign.raw)));
}

// As for Float4: a NaN in `v` gives `bound`.
VORN_AVX2 Float8 AtLeast(Float8 v, Float8 bound) { return Float8(_mm256_max_ps(v.raw, bound.raw)); }
VORN_AVX2 Float8 AtMost(Float8 v, Float8 bound) { return Float8(_mm256_min_ps(v.raw, bound.raw)); }

VORN_AVX2 Float8 Sqrt(Float8 v) { return Float8(_mm256_sqrt_ps(v.raw)); }

VORN_AVX2 Float8 DivideByNonZero(Float8 a, Float8 b) { return Float8(_mm256_div_ps(a.raw, b.raw)); }

#endif  // VORN_HAS_FLOAT8

}  // namespace vorn
