// The one-dimensional DCTs, and the two-dimensional ones made of them, that every block transform
// of both directions is built from. The order of the floating-point operations is part of the
// decoder's output. A `Value` is one float, or a Float4 or Float8 of independent signals.

#pragma once

#include <cstddef>

#include "vorn/base/compiler.h"
#include "vorn/base/simd.h"
#include "vorn/base/simd_wide.h"
#include "vorn/frame/vardct/dct_constants.h"

namespace vorn::dct {

// Sizes up to this one become straight-line code; larger ones call their halves.
inline constexpr size_t kLargestUnrolledSize = 32;

template <size_t N, typename Value>
VORN_NOINLINE void InverseDct1DOutOfLine(Value* values);
template <size_t N, typename Value>
VORN_NOINLINE void ScaledDct1DOutOfLine(Value* values);

// In place: x[n] = c[0] + sqrt(2) sum over k > 0 of c[k] cos((2n + 1) k pi / 2N).
template <size_t N, typename Value>
VORN_INLINE void InverseDct1D(Value* values) {
  if constexpr (N == 2) {
    const Value sum = values[0] + values[1];
    values[1] = values[0] - values[1];
    values[0] = sum;
  } else if constexpr (N > 2) {
    constexpr size_t kHalf = N / 2;
    Value even[kHalf];
    Value odd[kHalf];
    even[0] = values[0];
    odd[0] = values[1] * kSqrt2;
#pragma GCC unroll 16
    for (size_t i = 1; i < kHalf; ++i) {
      even[i] = values[2 * i];
      odd[i] = values[2 * i + 1] + values[2 * i - 1];
    }
    if constexpr (N > kLargestUnrolledSize) {
      InverseDct1DOutOfLine<kHalf>(even);
      InverseDct1DOutOfLine<kHalf>(odd);
    } else {
      InverseDct1D<kHalf>(even);
      InverseDct1D<kHalf>(odd);
    }
#pragma GCC unroll 16
    for (size_t i = 0; i < kHalf; ++i) {
      const Value product = odd[i] * IdctMultiplier(N, i);
      values[i] = even[i] + product;
      values[N - 1 - i] = even[i] - product;
    }
  }
}

// In place: N times the inverse of InverseDct1D.
template <size_t N, typename Value>
VORN_INLINE void ScaledDct1D(Value* values) {
  if constexpr (N == 2) {
    InverseDct1D<2>(values);
  } else if constexpr (N > 2) {
    constexpr size_t kHalf = N / 2;
    Value even[kHalf];
    Value odd[kHalf];
#pragma GCC unroll 16
    for (size_t i = 0; i < kHalf; ++i) {
      even[i] = values[i] + values[N - 1 - i];
      odd[i] = (values[i] - values[N - 1 - i]) * IdctMultiplier(N, i);
    }
    if constexpr (N > kLargestUnrolledSize) {
      ScaledDct1DOutOfLine<kHalf>(even);
      ScaledDct1DOutOfLine<kHalf>(odd);
    } else {
      ScaledDct1D<kHalf>(even);
      ScaledDct1D<kHalf>(odd);
    }
    odd[0] *= kSqrt2;
#pragma GCC unroll 16
    for (size_t i = 0; i < kHalf - 1; ++i) {
      values[2 * i] = even[i];
      values[2 * i + 1] = odd[i] + odd[i + 1];
    }
    values[N - 2] = even[kHalf - 1];
    values[N - 1] = odd[kHalf - 1];
  }
}

template <size_t N, typename Value>
void InverseDct1DOutOfLine(Value* values) {
  InverseDct1D<N>(values);
}

template <size_t N, typename Value>
void ScaledDct1DOutOfLine(Value* values) {
  ScaledDct1D<N>(values);
}

// In place: the inverse of InverseDct1D, so that coefficient 0 is the mean.
template <size_t N, typename Value>
VORN_INLINE void ForwardDct1D(Value* values) {
  ScaledDct1D<N>(values);
#pragma GCC unroll 32
  for (size_t i = 0; i < N; ++i) values[i] *= 1.0f / N;
}

enum class Direction { kForward, kInverse };

// How the signals of one pass lie in a matrix. Signals in rows are transposed on their way to and
// from the vector lanes, which spares the passes a separate transposition.
enum class SignalsIn { kColumns, kRows };

template <size_t N, SignalsIn kLayout>
VORN_INLINE void LoadFourSignals(const float* matrix, size_t stride, size_t first, Float4* values) {
#pragma GCC unroll 8
  for (size_t i = 0; i < N; i += kLanes) {
#pragma GCC unroll 4
    for (size_t j = 0; j < kLanes; ++j) {
      values[i + j] = kLayout == SignalsIn::kColumns ? Load(matrix + (i + j) * stride + first)
                                                     : Load(matrix + (first + j) * stride + i);
    }
    if constexpr (kLayout == SignalsIn::kRows) {
      Transpose4x4(values[i], values[i + 1], values[i + 2], values[i + 3]);
    }
  }
}

template <size_t N, SignalsIn kLayout>
VORN_INLINE void StoreFourSignals(Float4* values, float* matrix, size_t stride, size_t first) {
#pragma GCC unroll 8
  for (size_t i = 0; i < N; i += kLanes) {
    if constexpr (kLayout == SignalsIn::kRows) {
      Transpose4x4(values[i], values[i + 1], values[i + 2], values[i + 3]);
    }
#pragma GCC unroll 4
    for (size_t j = 0; j < kLanes; ++j) {
      Store(values[i + j], kLayout == SignalsIn::kColumns ? matrix + (i + j) * stride + first
                                                          : matrix + (first + j) * stride + i);
    }
  }
}

template <Direction kDirection, size_t N, SignalsIn kFrom, SignalsIn kTo>
VORN_INLINE void TransformFourSignals(const float* VORN_RESTRICT from, size_t from_stride,
                                      size_t first, float* VORN_RESTRICT to, size_t to_stride) {
  Float4 values[N];
  LoadFourSignals<N, kFrom>(from, from_stride, first, values);
  if constexpr (kDirection == Direction::kForward) {
    ForwardDct1D<N>(values);
  } else {
    InverseDct1D<N>(values);
  }
  StoreFourSignals<N, kTo>(values, to, to_stride, first);
}

#if VORN_HAS_FLOAT8
// The same for eight signals, as two sets of four in the halves of the lanes.
template <size_t N, SignalsIn kLayout>
VORN_INLINE void LoadEightSignals(const float* matrix, size_t stride, size_t first,
                                  Float8* values) {
  if constexpr (kLayout == SignalsIn::kColumns) {
#pragma GCC unroll 32
    for (size_t i = 0; i < N; ++i) values[i] = LoadVector<Float8>(matrix + i * stride + first);
  } else {
    Float4 low[N];
    Float4 high[N];
    LoadFourSignals<N, kLayout>(matrix, stride, first, low);
    LoadFourSignals<N, kLayout>(matrix, stride, first + kLanes, high);
#pragma GCC unroll 32
    for (size_t i = 0; i < N; ++i) values[i] = FromHalves(low[i], high[i]);
  }
}

template <size_t N, SignalsIn kLayout>
VORN_INLINE void StoreEightSignals(Float8* values, float* matrix, size_t stride, size_t first) {
  if constexpr (kLayout == SignalsIn::kColumns) {
#pragma GCC unroll 32
    for (size_t i = 0; i < N; ++i) Store(values[i], matrix + i * stride + first);
  } else {
    Float4 low[N];
    Float4 high[N];
#pragma GCC unroll 32
    for (size_t i = 0; i < N; ++i) {
      low[i] = LowerHalf(values[i]);
      high[i] = UpperHalf(values[i]);
    }
    StoreFourSignals<N, kLayout>(low, matrix, stride, first);
    StoreFourSignals<N, kLayout>(high, matrix, stride, first + kLanes);
  }
}

template <size_t N, SignalsIn kFrom, SignalsIn kTo>
VORN_AVX2_LOOP void InverseSignalsOf8(const float* VORN_RESTRICT from, size_t from_stride,
                                      size_t count, float* VORN_RESTRICT to, size_t to_stride) {
  size_t first = 0;
  for (; first + Float8::kSize <= count; first += Float8::kSize) {
    Float8 values[N];
    LoadEightSignals<N, kFrom>(from, from_stride, first, values);
    InverseDct1D<N>(values);
    StoreEightSignals<N, kTo>(values, to, to_stride, first);
  }
  for (; first < count; first += kLanes) {
    TransformFourSignals<Direction::kInverse, N, kFrom, kTo>(from, from_stride, first, to,
                                                             to_stride);
  }
}
#endif

// Transforms `count` signals (a multiple of four) of N values each. Inverse transforms of eight
// or more take eight at a time where AVX2 is there, up to the sizes that are inlined whole.
template <Direction kDirection, size_t N, SignalsIn kFrom, SignalsIn kTo>
void TransformSignals(const float* VORN_RESTRICT from, size_t from_stride, size_t count,
                      float* VORN_RESTRICT to, size_t to_stride) {
#if VORN_HAS_FLOAT8
  if constexpr (kDirection == Direction::kInverse && N <= kLargestUnrolledSize) {
    if (count >= Float8::kSize && HasAvx2()) {
      return InverseSignalsOf8<N, kFrom, kTo>(from, from_stride, count, to, to_stride);
    }
  }
#endif
  for (size_t first = 0; first < count; first += kLanes) {
    TransformFourSignals<kDirection, N, kFrom, kTo>(from, from_stride, first, to, to_stride);
  }
}

// Where the horizontal frequencies of a block lie in its coefficient layout.
template <size_t kWidth, size_t kHeight>
inline constexpr SignalsIn kHorizontalFrequenciesIn =
    kWidth > kHeight ? SignalsIn::kRows : SignalsIn::kColumns;

// Vertically first. `scratch` holds kWidth x kHeight floats, here and below.
template <size_t kWidth, size_t kHeight>
VORN_INLINE void ForwardDct2D(const float* samples, size_t sample_stride, float* coefficients,
                              float* scratch) {
  constexpr size_t kLongSide = kWidth > kHeight ? kWidth : kHeight;
  TransformSignals<Direction::kForward, kHeight, SignalsIn::kColumns, SignalsIn::kRows>(
      samples, sample_stride, kWidth, scratch, kHeight);
  TransformSignals<Direction::kForward, kWidth, SignalsIn::kColumns,
                   kHorizontalFrequenciesIn<kWidth, kHeight>>(scratch, kHeight, kHeight,
                                                              coefficients, kLongSide);
}

// Horizontally first.
template <size_t kWidth, size_t kHeight>
VORN_INLINE void InverseDct2D(const float* coefficients, float* samples, size_t sample_stride,
                              float* scratch) {
  constexpr size_t kLongSide = kWidth > kHeight ? kWidth : kHeight;
  TransformSignals<Direction::kInverse, kWidth, kHorizontalFrequenciesIn<kWidth, kHeight>,
                   SignalsIn::kRows>(coefficients, kLongSide, kHeight, scratch, kWidth);
  TransformSignals<Direction::kInverse, kHeight, SignalsIn::kColumns, SignalsIn::kColumns>(
      scratch, kWidth, kWidth, samples, sample_stride);
}

}  // namespace vorn::dct
