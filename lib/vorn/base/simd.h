// The 128-bit vectors that all pixel loops are written in.
//
// Each float lane behaves the same on every target: every operation is one correctly rounded IEEE
// operation, a division by zero gives 0, and Min and Max prefer the operand that is not NaN. The
// one exception is that ARMv7 vector units treat subnormal numbers as zero. Integer lanes wrap.
//
// A scalar operand is broadcast, so `x * 0.5f + 1.0f` works. Loads and stores need no alignment.

#pragma once

#include <hwy/highway.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "vorn/base/compiler.h"
#include "vorn/base/integer_math.h"

namespace vorn {

namespace hn = hwy::HWY_NAMESPACE;

// Lanes of a Float4 or Int4.
inline constexpr size_t kLanes = 4;

// The result of a lane-wise comparison.
template <typename T>
struct Mask {
  hn::Mask128<T> raw;

  friend VORN_INLINE Mask operator&(Mask a, Mask b) { return {hn::And(a.raw, b.raw)}; }
  friend VORN_INLINE Mask operator|(Mask a, Mask b) { return {hn::Or(a.raw, b.raw)}; }
  friend VORN_INLINE Mask operator~(Mask a) { return {hn::Not(a.raw)}; }
};

template <typename T>
struct Vec {
  using Lane = T;
  using Tag = hn::Full128<T>;
  using Raw = hn::Vec128<T>;
  static constexpr size_t kSize = 16 / sizeof(T);

  Vec() = default;
  VORN_INLINE explicit Vec(Raw vector) : raw(vector) {}
  VORN_INLINE Vec(T scalar) : raw(hn::Set(Tag(), scalar)) {}

  friend VORN_INLINE Vec operator+(Vec a, Vec b) {
    return Wrapping(a, b, [](auto x, auto y) { return x + y; });
  }
  friend VORN_INLINE Vec operator-(Vec a, Vec b) {
    return Wrapping(a, b, [](auto x, auto y) { return x - y; });
  }
  friend VORN_INLINE Vec operator*(Vec a, Vec b) {
    return Wrapping(a, b, [](auto x, auto y) { return x * y; });
  }
  friend VORN_INLINE Vec operator-(Vec a) {
    if constexpr (kIsSignedInteger) {
      return Vec(T{0}) - a;
    } else {
      return Vec(hn::Neg(a.raw));
    }
  }
  friend VORN_INLINE Vec operator&(Vec a, Vec b) { return Vec(hn::And(a.raw, b.raw)); }
  friend VORN_INLINE Vec operator|(Vec a, Vec b) { return Vec(hn::Or(a.raw, b.raw)); }
  friend VORN_INLINE Vec operator^(Vec a, Vec b) { return Vec(hn::Xor(a.raw, b.raw)); }
  friend VORN_INLINE Vec operator~(Vec a) { return Vec(hn::Not(a.raw)); }
  friend VORN_INLINE Vec operator<<(Vec a, int n) { return Vec(hn::ShiftLeftSame(a.raw, n)); }
  friend VORN_INLINE Vec operator>>(Vec a, int n) { return Vec(hn::ShiftRightSame(a.raw, n)); }
  VORN_INLINE Vec& operator+=(Vec other) { return *this = *this + other; }
  VORN_INLINE Vec& operator-=(Vec other) { return *this = *this - other; }
  VORN_INLINE Vec& operator*=(Vec other) { return *this = *this * other; }

  friend VORN_INLINE Mask<T> operator==(Vec a, Vec b) { return {a.raw == b.raw}; }
  friend VORN_INLINE Mask<T> operator!=(Vec a, Vec b) { return ~(a == b); }
  friend VORN_INLINE Mask<T> operator<(Vec a, Vec b) { return {a.raw < b.raw}; }
  friend VORN_INLINE Mask<T> operator>(Vec a, Vec b) { return b < a; }
  friend VORN_INLINE Mask<T> operator>=(Vec a, Vec b) { return b <= a; }
  friend VORN_INLINE Mask<T> operator<=(Vec a, Vec b) {
    if constexpr (std::is_floating_point_v<T>) {
      return {a.raw <= b.raw};
    } else {
      return ~(b < a);
    }
  }

  Raw raw;

 private:
  static constexpr bool kIsSignedInteger = std::is_integral_v<T> && std::is_signed_v<T>;

  // Some targets' signed lanes are C++ signed integers, whose overflow is undefined, so they are
  // worked on as unsigned ones.
  template <typename Op>
  static VORN_INLINE Vec Wrapping(Vec a, Vec b, Op op) {
    if constexpr (kIsSignedInteger) {
      const hn::Full128<std::make_unsigned_t<T>> unsigned_tag;
      return Vec(hn::BitCast(
          Tag(), op(hn::BitCast(unsigned_tag, a.raw), hn::BitCast(unsigned_tag, b.raw))));
    } else {
      return Vec(op(a.raw, b.raw));
    }
  }
};

using Float4 = Vec<float>;
using Int4 = Vec<int32_t>;
using Uint4 = Vec<uint32_t>;
using Int16x8 = Vec<int16_t>;
using Uint16x8 = Vec<uint16_t>;
using Uint8x16 = Vec<uint8_t>;
using Uint64x2 = Vec<uint64_t>;

// A parameter that takes no part in deduction, and so accepts a scalar too.
template <typename T>
using Operand = std::enable_if_t<true, Vec<T>>;

template <typename T>
VORN_INLINE Vec<T> Broadcast(T value) {
  return value;
}

template <typename T>
VORN_INLINE Vec<T> Load(const T* from) {
  return Vec<T>(hn::LoadU(hn::Full128<T>(), from));
}

template <typename T>
VORN_INLINE void Store(Vec<T> v, T* to) {
  hn::StoreU(v.raw, hn::Full128<T>(), to);
}

template <typename T>
VORN_INLINE Vec<T> FromLanes(T a, T b, T c, T d) {
  static_assert(Vec<T>::kSize == 4);
  // Loading an array would stall until its four stores have reached the cache.
  using Lanes [[gnu::vector_size(16)]] = T;
  return BitCast<Vec<T>>(Lanes{a, b, c, d});
}

template <typename T>
VORN_INLINE std::array<T, Vec<T>::kSize> ToLanes(Vec<T> v) {
  std::array<T, Vec<T>::kSize> lanes;
  Store(v, lanes.data());
  return lanes;
}

template <typename T>
VORN_INLINE T FirstLane(Vec<T> v) {
  return hn::GetLane(v.raw);
}

// The same bits as lanes of another type.
template <typename To, typename From>
VORN_INLINE Vec<To> As(Vec<From> v) {
  return Vec<To>(hn::BitCast(hn::Full128<To>(), v.raw));
}

template <typename To, typename From>
VORN_INLINE Mask<To> As(Mask<From> mask) {
  return {hn::RebindMask(hn::Full128<To>(), mask.raw)};
}

// All ones where the mask holds, else zero.
template <typename T>
VORN_INLINE Vec<T> FromMask(Mask<T> mask) {
  return Vec<T>(hn::VecFromMask(hn::Full128<T>(), mask.raw));
}

template <typename T>
VORN_INLINE Vec<T> Select(Mask<T> mask, Operand<T> yes, Operand<T> no) {
  return Vec<T>(hn::IfThenElse(mask.raw, yes.raw, no.raw));
}

template <typename T>
VORN_INLINE Vec<T> ZeroUnless(Mask<T> mask, Operand<T> v) {
  return Vec<T>(hn::IfThenElseZero(mask.raw, v.raw));
}

template <typename T>
VORN_INLINE Vec<T> ZeroIf(Mask<T> mask, Operand<T> v) {
  return Vec<T>(hn::IfThenZeroElse(mask.raw, v.raw));
}

template <typename T>
VORN_INLINE bool AllTrue(Mask<T> mask) {
  return hn::AllTrue(hn::Full128<T>(), mask.raw);
}

template <typename T>
VORN_INLINE bool AnyTrue(Mask<T> mask) {
  return !hn::AllFalse(hn::Full128<T>(), mask.raw);
}

// Bit i is set where the mask holds in lane i.
template <typename T>
VORN_INLINE uint32_t MaskBits(Mask<T> mask) {
  uint8_t bytes[8] = {};
  hn::StoreMaskBits(hn::Full128<T>(), mask.raw, bytes);
  return bytes[0] | uint32_t{bytes[1]} << 8;
}

template <typename T>
VORN_INLINE Vec<T> Abs(Vec<T> v) {
  return Vec<T>(hn::Abs(v.raw));
}

VORN_INLINE Float4 CopySign(Float4 magnitude, Float4 sign) {
  return Float4(hn::CopySign(magnitude.raw, sign.raw));
}

// Min and Max for a `bound` that is not NaN, at a third of their cost. A NaN in `v` gives `bound`.
template <typename T>
VORN_INLINE Vec<T> AtMost(Vec<T> v, Operand<T> bound) {
  if constexpr (HWY_ARCH_X86 || std::is_integral_v<T>) {
    return Vec<T>(hn::Min(v.raw, bound.raw));
  } else {
    return Select(v < bound, v, bound);
  }
}

template <typename T>
VORN_INLINE Vec<T> AtLeast(Vec<T> v, Operand<T> bound) {
  if constexpr (HWY_ARCH_X86 || std::is_integral_v<T>) {
    return Vec<T>(hn::Max(v.raw, bound.raw));
  } else {
    return Select(v > bound, v, bound);
  }
}

// NaN gives `low`.
template <typename T>
VORN_INLINE Vec<T> Clamp(Vec<T> v, Operand<T> low, Operand<T> high) {
  return AtMost(AtLeast(v, low), high);
}

template <typename T>
VORN_INLINE Vec<T> Min(Vec<T> a, Operand<T> b) {
  if constexpr (std::is_integral_v<T>) return AtMost(a, b);
  return Select(b == b, AtMost(a, b), a);
}

template <typename T>
VORN_INLINE Vec<T> Max(Vec<T> a, Operand<T> b) {
  if constexpr (std::is_integral_v<T>) return AtLeast(a, b);
  return Select(b == b, AtLeast(a, b), a);
}

// Plain IEEE division. ARMv7 vectors only estimate quotients and roots, so it goes lane by lane.
VORN_INLINE Float4 DivideByNonZero(Float4 a, Float4 b) {
#if HWY_ARCH_ARM_V7
  const auto x = ToLanes(a);
  const auto y = ToLanes(b);
  return FromLanes(x[0] / y[0], x[1] / y[1], x[2] / y[2], x[3] / y[3]);
#else
  return Float4(a.raw / b.raw);
#endif
}

VORN_INLINE Float4 operator/(Float4 a, Float4 b) {
  return ZeroIf(b == 0.0f, DivideByNonZero(a, b));
}

VORN_INLINE Float4 Sqrt(Float4 v) {
#if HWY_ARCH_ARM_V7
  const auto x = ToLanes(v);
  return FromLanes(std::sqrt(x[0]), std::sqrt(x[1]), std::sqrt(x[2]), std::sqrt(x[3]));
#else
  return Float4(hn::Sqrt(v.raw));
#endif
}

// From here on every float is an integer.
inline constexpr float kNoFraction = 0x1p23f;

// To the nearest integral value, ties to even.
VORN_INLINE Float4 Round(Float4 v) {
#if HWY_ARCH_ARM_V7
  // Adding 2^23 pushes the fraction out of the mantissa.
  const Float4 magnitude = Abs(v);
  return Select(magnitude < kNoFraction, CopySign(magnitude + kNoFraction - kNoFraction, v), v);
#else
  return Float4(hn::Round(v.raw));
#endif
}

VORN_INLINE Float4 ToFloat(Int4 v) { return Float4(hn::ConvertTo(Float4::Tag(), v.raw)); }

// For lanes that are known to fit. Others give a value that depends on the target.
VORN_INLINE Int4 TruncateInRange(Float4 v) {
#if HWY_ARCH_X86
  return Int4(Int4::Raw{_mm_cvttps_epi32(v.raw.raw)});
#else
  return Int4(hn::ConvertTo(Int4::Tag(), v.raw));
#endif
}

// Conversions of any lanes: they saturate, and NaN gives 0.
VORN_INLINE Int4 TruncateToInt(Float4 v) {
#if HWY_ARCH_X86
  // Whatever does not fit converts to the lowest integer; flipping its bits gives the highest.
  constexpr float kTwoTo31 = 2147483648.0f;
  return TruncateInRange(ZeroUnless(v == v, v)) ^ As<int32_t>(FromMask(v >= kTwoTo31));
#else
  return TruncateInRange(v);
#endif
}

VORN_INLINE Int4 RoundToInt(Float4 v) { return TruncateToInt(Round(v)); }

// Rounds down. Negative zero gives positive zero.
VORN_INLINE Float4 Floor4(Float4 x) {
#if HWY_ARCH_X86
  return Float4(hn::Floor(x.raw)) + 0.0f;
#else
  // Compares bits, because a float comparison would take a negative subnormal for zero.
  const Float4 truncated = ToFloat(TruncateInRange(x));
  const auto rounded_up =
      (As<int32_t>(x) < 0) & (As<int32_t>(Abs(x)) != As<int32_t>(Abs(truncated)));
  return Select(Abs(x) < kNoFraction, truncated - ZeroUnless(As<float>(rounded_up), 1.0f), x);
#endif
}

// Loads one narrower element for each lane, such as LoadWidened<int32_t>(bytes).
template <typename T, typename Narrow>
VORN_INLINE Vec<T> LoadWidened(const Narrow* from) {
  const hn::Full128<T> wide;
  return Vec<T>(hn::PromoteTo(wide, hn::LoadU(hn::Rebind<Narrow, decltype(wide)>(), from)));
}

// Splits 8 pixels of `kChannels` interleaved 8- or 16-bit samples into one vector per channel.
template <size_t kChannels, typename Sample>
VORN_INLINE std::array<Uint16x8, kChannels> LoadChannels(const Sample* from) {
  const hn::Rebind<Sample, Uint16x8::Tag> tag;
  hn::Vec128<Sample, Uint16x8::kSize> split[kChannels];
  if constexpr (kChannels == 1) split[0] = hn::LoadU(tag, from);
  if constexpr (kChannels == 2) hn::LoadInterleaved2(tag, from, split[0], split[1]);
  if constexpr (kChannels == 3) hn::LoadInterleaved3(tag, from, split[0], split[1], split[2]);
  if constexpr (kChannels == 4) {
    hn::LoadInterleaved4(tag, from, split[0], split[1], split[2], split[3]);
  }
  std::array<Uint16x8, kChannels> channels;
  VORN_UNROLL
  for (size_t c = 0; c < kChannels; ++c) {
    if constexpr (sizeof(Sample) == 1) {
      channels[c] = Uint16x8(hn::PromoteTo(Uint16x8::Tag(), split[c]));
    } else {
      channels[c] = Uint16x8(split[c]);
    }
  }
  return channels;
}

// Stores each lane of a signed vector as a narrower element, saturating.
template <typename T, typename Narrow>
VORN_INLINE void StoreNarrowed(Vec<T> v, Narrow* to) {
  const hn::Rebind<Narrow, hn::Full128<T>> narrow;
  hn::StoreU(hn::DemoteTo(narrow, v.raw), narrow, to);
}

template <typename T>
VORN_INLINE Vec<T> Gather(const T* table, Int4 indices) {
  const auto i = ToLanes(indices);
  return FromLanes(table[i[0]], table[i[1]], table[i[2]], table[i[3]]);
}

// Byte i of the result is byte indices[i] of `bytes`, or 0 where the index is 0x80.
template <typename T>
VORN_INLINE Vec<T> ShuffleBytes(Vec<T> bytes, Uint8x16 indices) {
  return As<T>(Uint8x16(hn::TableLookupBytesOr0(As<uint8_t>(bytes).raw, indices.raw)));
}

template <int kLane, typename T>
VORN_INLINE Vec<T> BroadcastLane(Vec<T> v) {
  return Vec<T>(hn::Broadcast<kLane>(v.raw));
}

template <typename T>
VORN_INLINE Vec<T> Reverse(Vec<T> v) {
  return Vec<T>(hn::Reverse(hn::Full128<T>(), v.raw));
}

// The lanes of `low` from `kCount` on, followed by the first `kCount` of `high`.
template <int kCount, typename T>
VORN_INLINE Vec<T> Slide(Vec<T> low, Vec<T> high) {
  constexpr int kBytes = kCount * static_cast<int>(sizeof(T));
  return Vec<T>(hn::CombineShiftRightBytes<kBytes>(hn::Full128<T>(), high.raw, low.raw));
}

// a0 b0 a1 b1, and a2 b2 a3 b3.
template <typename T>
VORN_INLINE Vec<T> InterleaveLow(Vec<T> a, Vec<T> b) {
  return Vec<T>(hn::InterleaveLower(hn::Full128<T>(), a.raw, b.raw));
}

template <typename T>
VORN_INLINE Vec<T> InterleaveHigh(Vec<T> a, Vec<T> b) {
  return Vec<T>(hn::InterleaveUpper(hn::Full128<T>(), a.raw, b.raw));
}

template <typename T>
VORN_INLINE void Transpose4x4(Vec<T>& a, Vec<T>& b, Vec<T>& c, Vec<T>& d) {
  static_assert(Vec<T>::kSize == 4);
  const Vec<T> ac_low = InterleaveLow(a, c);
  const Vec<T> bd_low = InterleaveLow(b, d);
  const Vec<T> ac_high = InterleaveHigh(a, c);
  const Vec<T> bd_high = InterleaveHigh(b, d);
  a = InterleaveLow(ac_low, bd_low);
  b = InterleaveHigh(ac_low, bd_low);
  c = InterleaveLow(ac_high, bd_high);
  d = InterleaveHigh(ac_high, bd_high);
}

// (v0 + v2) + (v1 + v3).
template <typename T>
VORN_INLINE T SumLanes(Vec<T> v) {
  static_assert(Vec<T>::kSize == 4);
  const Vec<T> pairs = v + Slide<2>(v, v);
  return FirstLane(pairs + Slide<1>(pairs, pairs));
}

}  // namespace vorn
