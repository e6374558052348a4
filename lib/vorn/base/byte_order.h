// Unaligned loads and stores of integers in a stated byte order.

#pragma once

#include <cstdint>
#include <cstring>

#include "vorn/base/compiler.h"

namespace vorn {

// Moves integers to and from byte pointers of any alignment with memcpy, which avoids undefined
// misaligned access. Because the target is little-endian, the little-endian forms copy the bytes
// unchanged, and the big-endian forms reuse them with a swap.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "Vorn's targets are little-endian");

constexpr uint16_t SwapBytes(uint16_t value) { return __builtin_bswap16(value); }
constexpr uint32_t SwapBytes(uint32_t value) { return __builtin_bswap32(value); }
constexpr uint64_t SwapBytes(uint64_t value) { return __builtin_bswap64(value); }

template <typename T>
VORN_INLINE T LoadLittleEndian(const uint8_t* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof(value));
  return value;
}

template <typename T>
VORN_INLINE T LoadBigEndian(const uint8_t* bytes) {
  // For uint16_t, bytes 0x12 0x34 load as 0x3412, and the swap gives 0x1234.
  return SwapBytes(LoadLittleEndian<T>(bytes));
}

template <typename T>
VORN_INLINE void StoreLittleEndian(T value, uint8_t* bytes) {
  std::memcpy(bytes, &value, sizeof(value));
}

template <typename T>
VORN_INLINE void StoreBigEndian(T value, uint8_t* bytes) {
  StoreLittleEndian(SwapBytes(value), bytes);
}

}  // namespace vorn
