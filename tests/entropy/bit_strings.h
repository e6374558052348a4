// Bits worked out by hand, written as text in the order in which they are read.

#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "vorn/base/bit_writer.h"

namespace vorn::test {

// A number as a field of `count` bits.
inline std::string Field(size_t count, uint64_t value) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += (value >> i & 1) != 0 ? '1' : '0';
  return text;
}

inline std::string WithoutSpaces(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

inline std::vector<uint8_t> BytesOfBits(const std::string& text) {
  const std::string bits = WithoutSpaces(text);
  std::vector<uint8_t> bytes((bits.size() + 7) / 8);
  for (size_t i = 0; i < bits.size(); ++i) {
    if (bits[i] == '1') bytes[i / 8] |= static_cast<uint8_t>(1 << i % 8);
  }
  return bytes;
}

inline std::string BitsOf(const BitWriter& writer) {
  std::string text;
  for (const uint8_t byte : writer.Bytes()) text += Field(8, byte);
  return text.substr(0, static_cast<size_t>(writer.BitsWritten()));
}

}  // namespace vorn::test
