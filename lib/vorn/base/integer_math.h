// Small integer operations with defined results, and size arithmetic that cannot wrap.

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "vorn/base/compiler.h"
#include "vorn/base/status.h"

namespace vorn {

template <typename To, typename From>
VORN_INLINE To BitCast(const From& from) {
  static_assert(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<From>);
  To to;
  std::memcpy(static_cast<void*>(&to), &from, sizeof(to));
  return to;
}

// For non-negative operands. Does not wrap near the top of the type.
template <typename T, typename U>
constexpr T DivCeil(T value, U divisor) {
  const T d = static_cast<T>(divisor);
  return static_cast<T>(value / d + (value % d != 0));
}

template <typename T, typename U>
constexpr T RoundUpTo(T value, U multiple) {
  return static_cast<T>(DivCeil(value, multiple) * static_cast<T>(multiple));
}

// The index of the highest set bit. `value` is positive.
template <typename T>
constexpr uint32_t FloorLog2(T value) {
  VORN_ASSERT(value > 0);
  if constexpr (sizeof(T) <= sizeof(uint32_t)) {
    return 31 ^ static_cast<uint32_t>(__builtin_clz(static_cast<uint32_t>(value)));
  } else {
    return 63 ^ static_cast<uint32_t>(__builtin_clzll(static_cast<uint64_t>(value)));
  }
}

// The number of bits that `value` needs; 0 for 0.
template <typename T>
constexpr uint32_t BitWidth(T value) {
  return value == 0 ? 0 : FloorLog2(value) + 1;
}

// `value` is positive.
template <typename T>
constexpr uint32_t CeilLog2(T value) {
  VORN_ASSERT(value > 0);
  return BitWidth(value - 1);
}

// `value` is not 0.
constexpr uint32_t CountTrailingZeros(uint64_t value) {
  return static_cast<uint32_t>(__builtin_ctzll(value));
}

// `count` is at most 63.
constexpr uint64_t LowBitsMask(size_t count) { return (uint64_t{1} << count) - 1; }

// 0, -1, 1, -2, ... become 0, 1, 2, 3, ...
constexpr uint32_t ZigZagEncode(int32_t value) {
  return (static_cast<uint32_t>(value) << 1) ^ static_cast<uint32_t>(value >> 31);
}

constexpr int32_t ZigZagDecode(uint32_t value) {
  return static_cast<int32_t>((value >> 1) ^ (0u - (value & 1)));
}

// `condition ? if_true : if_false` for an integer or a pointer, computed with a mask. For a
// condition that the processor cannot predict, which compilers still like to branch on.
template <typename T>
VORN_INLINE T SelectWithoutBranch(bool condition, T if_true, T if_false) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<T>(SelectWithoutBranch(condition, reinterpret_cast<uintptr_t>(if_true),
                                                   reinterpret_cast<uintptr_t>(if_false)));
  } else {
    static_assert(std::is_unsigned_v<T>);
    const T mask = T{0} - T{condition};
    return if_false ^ ((if_true ^ if_false) & mask);
  }
}

// `a < b ? if_below : otherwise`, as a conditional move where there is one. Compilers make such a
// choice a branch whenever the values need computing, however unpredictable the condition.
VORN_INLINE uint32_t SelectIfBelow(uint32_t a, uint32_t b, uint32_t if_below, uint32_t otherwise) {
#if defined(__x86_64__)
  asm("cmpl %[b], %[a]\n\tcmovbl %[if_below], %[result]"
      : [result] "+r"(otherwise)
      : [a] "r"(a), [b] "ri"(b), [if_below] "r"(if_below)
      : "cc");
  return otherwise;
#else
  return SelectWithoutBranch(a < b, if_below, otherwise);
#endif
}

// Signed arithmetic modulo 2^32.
constexpr int32_t WrappingAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t WrappingSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t WrappingMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Truncates toward zero, saturates, and maps NaN to 0: the same on every target.
template <typename Integer, typename Real>
constexpr Integer SaturatingCast(Real value) {
  static_assert(std::is_integral_v<Integer> && std::is_floating_point_v<Real>);
  using Limits = std::numeric_limits<Integer>;
  if (value >= static_cast<Real>(Limits::max())) return Limits::max();
  if (value > static_cast<Real>(Limits::min())) return static_cast<Integer>(value);
  return value != value ? Integer{0} : Limits::min();
}

// Reflects a coordinate into 0..size - 1, repeating the edge sample: -1 gives 0, size gives
// size - 1.
constexpr ptrdiff_t MirrorCoordinate(ptrdiff_t x, ptrdiff_t size) {
  VORN_ASSERT(size > 0);
  while (x < 0 || x >= size) x = x < 0 ? -x - 1 : size - 1 - (x - size);
  return x;
}

// Products and sums of sizes that come from outside. They fail unless the result fits `T`.
template <typename T = size_t>
ValueOrStatus<T> CheckedMul(uint64_t a, uint64_t b) {
  uint64_t product;
  VORN_REQUIRE(!__builtin_mul_overflow(a, b, &product) && product <= std::numeric_limits<T>::max());
  return static_cast<T>(product);
}

template <typename T = size_t>
ValueOrStatus<T> CheckedAdd(uint64_t a, uint64_t b) {
  uint64_t sum;
  VORN_REQUIRE(!__builtin_add_overflow(a, b, &sum) && sum <= std::numeric_limits<T>::max());
  return static_cast<T>(sum);
}

}  // namespace vorn
