/*
 * Converts single header fields to and from bits. For U32, sizing and writing both take their
 * selector from ChooseU32Selector, and for U64 both run EmitU64 with a different callback, so a
 * counted size matches what is written. Pieces are packed with the part to be read first in the
 * lowest bits, which lets a selector and its extra bits go out in one write. F16 values are
 * converted by moving exponent and mantissa bits directly.
 */
#include "vorn/headers/field_coders.h"

#include <cmath>

#include "vorn/base/integer_math.h"

namespace vorn {
namespace {

// A U64 field has three short forms, and a long one that continues in groups of bits.
constexpr uint64_t kU64FirstOf4Bits = 1;
// Each form starts where the one before it ends: 4 extra bits cover 1 to 16, and 8 cover 17 to
// 272.
constexpr uint64_t kU64FirstOf8Bits = 17;
constexpr uint64_t kU64FirstOfLongForm = 273;
constexpr size_t kU64LeadingBits = 12;
constexpr size_t kU64LastGroupShift = 60;

// Groups start at bits 12, 20 and so on up to 60, where only 4 of the 64 bits are left.
constexpr size_t U64GroupBits(size_t shift) { return shift == kU64LastGroupShift ? 4 : 8; }

// Calls `put(bit_count, bits)` for each piece of the field.
template <typename Put>
void EmitU64(uint64_t value, Put put) {
  if (value == 0) return put(2, 0);
  if (value < kU64FirstOf8Bits) return put(2 + 4, 1 | (value - kU64FirstOf4Bits) << 2);
  if (value < kU64FirstOfLongForm) return put(2 + 8, 2 | (value - kU64FirstOf8Bits) << 2);
  put(2 + kU64LeadingBits, 3 | (value & 0xFFF) << 2);
  // 5000 leaves 904 in the leading 12 bits, then a group holding 1 behind its continuation bit,
  // then a 0 bit to stop: 14 + 9 + 1 = 24 bits. After the group at bit 60 no stop bit follows.
  for (size_t shift = kU64LeadingBits; shift < 64; shift += U64GroupBits(shift)) {
    const uint64_t rest = value >> shift;
    if (rest == 0) return put(1, 0);
    put(1 + U64GroupBits(shift), 1 | (rest & 0xFF) << 1);
  }
}

constexpr uint32_t kF16MantissaBits = 10;
constexpr uint32_t kF32MantissaBits = 23;
constexpr uint32_t kF16InfiniteExponent = 31;
// The float's exponent bias less the half's.
constexpr uint32_t kF16Rebias = 127 - 15;

}  // namespace

uint32_t ReadBitsField(size_t count, BitReader& reader) { return reader.ReadBits32(count); }

uint32_t ReadU32Field(const U32Coding& coding, BitReader& reader) {
  const U32Distribution choice = coding.choices[ReadBitsField(kU32SelectorBits, reader)];
  return choice.offset + ReadBitsField(choice.extra_bits, reader);
}

ValueOrStatus<uint32_t> ChooseU32Selector(const U32Coding& coding, uint32_t value) {
  constexpr uint32_t kNone = 4;
  uint32_t best = kNone;
  for (uint32_t selector = 0; selector < 4; ++selector) {
    const U32Distribution choice = coding.choices[selector];
    // The offset test comes first because the subtraction would wrap. The shift is done in 64 bits
    // because `extra_bits` can be 32.
    if (value < choice.offset || uint64_t{value - choice.offset} >> choice.extra_bits != 0)
      continue;
    if (best == kNone || choice.extra_bits < coding.choices[best].extra_bits) best = selector;
  }
  VORN_REQUIRE(best != kNone);
  return best;
}

ValueOrStatus<size_t> U32FieldBits(const U32Coding& coding, uint32_t value) {
  VORN_TRY_ASSIGN(const uint32_t selector, ChooseU32Selector(coding, value));
  return kU32SelectorBits + coding.choices[selector].extra_bits;
}

Status WriteU32Field(const U32Coding& coding, uint32_t value, BitWriter& writer) {
  VORN_TRY_ASSIGN(const uint32_t selector, ChooseU32Selector(coding, value));
  const U32Distribution choice = coding.choices[selector];
  writer.Write(kU32SelectorBits + choice.extra_bits,
               selector | uint64_t{value - choice.offset} << kU32SelectorBits);
  return Status::Ok();
}

uint64_t ReadU64Field(BitReader& reader) {
  switch (ReadBitsField(2, reader)) {
    case 0:
      return 0;
    case 1:
      return kU64FirstOf4Bits + ReadBitsField(4, reader);
    case 2:
      return kU64FirstOf8Bits + ReadBitsField(8, reader);
    default:
      break;
  }
  uint64_t value = ReadBitsField(kU64LeadingBits, reader);
  // The shift is tested before the continuation bit is read, since none follows the last group.
  for (size_t shift = kU64LeadingBits; shift < 64 && ReadBitsField(1, reader) != 0;
       shift += U64GroupBits(shift)) {
    value |= uint64_t{ReadBitsField(U64GroupBits(shift), reader)} << shift;
  }
  return value;
}

size_t U64FieldBits(uint64_t value) {
  size_t total = 0;
  EmitU64(value, [&](size_t count, uint64_t) { total += count; });
  return total;
}

void WriteU64Field(uint64_t value, BitWriter& writer) {
  EmitU64(value, [&](size_t count, uint64_t bits) { writer.Write(count, bits); });
}

Status ReadF16Field(BitReader& reader, float* value) {
  const uint32_t half = ReadBitsField(kF16Bits, reader);
  const uint32_t exponent = half >> kF16MantissaBits & 31;
  const uint32_t mantissa = half & 1023;
  VORN_REQUIRE(exponent != kF16InfiniteExponent);
  // Exponent 0 marks a subnormal, without the implicit leading 1024. For 0x3C00 the exponent is 15
  // and the mantissa 0, giving 1024 * 2^-10 = 1.
  const float magnitude = exponent == 0 ? std::ldexp(static_cast<float>(mantissa), -24)
                                        : std::ldexp(static_cast<float>(mantissa + 1024),
                                                     static_cast<int>(exponent) - 25);
  *value = half >> 15 != 0 ? -magnitude : magnitude;
  return Status::Ok();
}

Status WriteF16Field(float value, BitWriter& writer) {
  const auto bits = BitCast<uint32_t>(value);
  const uint32_t sign = bits >> 31 << 15;
  const uint32_t exponent = bits >> kF32MantissaBits & 0xFF;
  const uint32_t mantissa = bits >> (kF32MantissaBits - kF16MantissaBits) & 1023;
  VORN_REQUIRE(exponent < kF16Rebias + kF16InfiniteExponent);

  // Magnitudes below 2^-24 stay at this zero and lose their sign too.
  uint32_t half = 0;
  if (exponent > kF16Rebias) {
    half = sign | (exponent - kF16Rebias) << kF16MantissaBits | mantissa;
  } else if (exponent > kF16Rebias - kF16MantissaBits) {
    // A subnormal half stores the leading 1 explicitly: 2^-15 has exponent 112, so 1024 is shifted
    // by 1 to 512, and 512 * 2^-24 is 2^-15 again.
    half = sign | (mantissa + 1024) >> (kF16Rebias + 1 - exponent);
  }
  writer.Write(kF16Bits, half);
  return Status::Ok();
}

}  // namespace vorn
