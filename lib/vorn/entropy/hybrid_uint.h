// Hybrid integers: how a 32-bit value divides into an entropy-coded token and raw extra bits.

#pragma once

#include <cstdint>

#include "vorn/base/compiler.h"
#include "vorn/base/integer_math.h"

namespace vorn {

struct SplitValue {
  uint32_t token;
  uint32_t extra_bit_count;
  uint32_t extra_bits;
};

// Values below the split token are their own tokens. The token of a larger value holds its
// exponent, the `msb_in_token` bits after its leading one, and its `lsb_in_token` lowest bits.
struct HybridUintParams {
  constexpr HybridUintParams() : HybridUintParams(4, 2, 0) {}
  constexpr HybridUintParams(uint32_t exponent, uint32_t msb, uint32_t lsb)
      : split_exponent(exponent),
        split_token(1u << exponent),
        msb_in_token(msb),
        lsb_in_token(lsb) {}

  VORN_INLINE constexpr SplitValue Split(uint32_t value) const {
    if (value < split_token) return {value, 0, 0};
    const uint32_t exponent = FloorLog2(value);
    const uint32_t mantissa = value - (1u << exponent);
    const uint32_t token = split_token + ((exponent - split_exponent) << bits_in_token()) +
                           ((mantissa >> (exponent - msb_in_token)) << lsb_in_token) +
                           (mantissa & LowBits(lsb_in_token));
    const uint32_t count = exponent - bits_in_token();
    return {token, count, (value >> lsb_in_token) & LowBits(count)};
  }

  // This and Join are for tokens from the split token up. The count wraps at 32, so that no token
  // of a malformed stream asks for an impossible shift.
  VORN_INLINE constexpr uint32_t ExtraBitCount(uint32_t token) const {
    return (split_exponent - bits_in_token() + ((token - split_token) >> bits_in_token())) & 31;
  }

  VORN_INLINE constexpr uint32_t Join(uint32_t token, uint32_t extra_bits) const {
    const uint32_t high = (1u << msb_in_token) | ((token >> lsb_in_token) & LowBits(msb_in_token));
    return (((high << ExtraBitCount(token)) | extra_bits) << lsb_in_token) |
           (token & LowBits(lsb_in_token));
  }

  constexpr uint32_t bits_in_token() const { return msb_in_token + lsb_in_token; }

  uint32_t split_exponent;
  uint32_t split_token;  // 2^split_exponent.
  uint32_t msb_in_token;
  uint32_t lsb_in_token;

 private:
  static constexpr uint32_t LowBits(uint32_t count) { return (1u << count) - 1; }
};

}  // namespace vorn
