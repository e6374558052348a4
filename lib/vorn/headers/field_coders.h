// The codings of single header fields in ISO/IEC 18181-1: U32, U64 and F16.
//
// The readers do not test for the end of the input; their callers do, once per structure. The
// writers need an open reservation on the BitWriter.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/bit_reader.h"
#include "vorn/base/bit_writer.h"
#include "vorn/base/status.h"

namespace vorn {

// One of the four choices of a U32 field: `offset` plus a number of `extra_bits` bits.
struct U32Distribution {
  uint32_t offset;
  uint32_t extra_bits;
};

constexpr U32Distribution Val(uint32_t value) { return {value, 0}; }
constexpr U32Distribution Bits(uint32_t count) { return {0, count}; }
constexpr U32Distribution BitsOffset(uint32_t count, uint32_t offset) { return {offset, count}; }

// A U32 field is a 2-bit selector followed by the extra bits of the selected choice.
struct U32Coding {
  constexpr U32Coding(U32Distribution d0, U32Distribution d1, U32Distribution d2,
                      U32Distribution d3)
      : choices{d0, d1, d2, d3} {}

  U32Distribution choices[4];
};

inline constexpr size_t kU32SelectorBits = 2;
inline constexpr size_t kF16Bits = 16;
inline constexpr size_t kU64MaxBits = 73;
inline constexpr float kMinPositiveF16 = 0x1p-24f;
inline constexpr float kMaxF16 = 65504.0f;

// `count` is at most 32.
uint32_t ReadBitsField(size_t count, BitReader& reader);

uint32_t ReadU32Field(const U32Coding& coding, BitReader& reader);

// The cheapest choice that holds `value`, the first among equals. This and the next two fail when
// no choice holds it.
ValueOrStatus<uint32_t> ChooseU32Selector(const U32Coding& coding, uint32_t value);
ValueOrStatus<size_t> U32FieldBits(const U32Coding& coding, uint32_t value);
Status WriteU32Field(const U32Coding& coding, uint32_t value, BitWriter& writer);

constexpr size_t U32MaxBits(const U32Coding& coding) {
  size_t most = 0;
  for (const U32Distribution& choice : coding.choices) {
    if (choice.extra_bits > most) most = choice.extra_bits;
  }
  return kU32SelectorBits + most;
}

uint64_t ReadU64Field(BitReader& reader);
size_t U64FieldBits(uint64_t value);
void WriteU64Field(uint64_t value, BitWriter& writer);

// Refuses infinities and NaN, and then leaves `value` as it was.
Status ReadF16Field(BitReader& reader, float* value);

// Rounds toward zero. Refuses NaN and magnitudes of 65536 or more.
Status WriteF16Field(float value, BitWriter& writer);

}  // namespace vorn
