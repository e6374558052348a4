// Bit strings worked out by hand, and the checks of a record against one.

#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "support/expect_status.h"
#include "vorn/headers/fields.h"

namespace vorn::test {

struct Piece {
  size_t count;
  uint64_t value;
};

inline constexpr Piece kNo = {1, 0};
inline constexpr Piece kYes = {1, 1};

// A U32 or U64 field: its selector, and the bits that follow.
constexpr Piece Choice(uint64_t selector, size_t count = 0, uint64_t value = 0) {
  return {2 + count, selector | value << 2};
}

struct HandBits {
  HandBits(std::initializer_list<Piece> pieces) { Add(pieces); }

  HandBits& Add(std::initializer_list<Piece> pieces) {
    for (const Piece& piece : pieces) {
      for (size_t i = 0; i < piece.count; ++i, ++size) {
        if (size % 8 == 0) bytes.push_back(0);
        bytes.back() |= (piece.value >> i & 1) << size % 8;
      }
    }
    return *this;
  }

  std::vector<uint8_t> bytes;
  size_t size = 0;
};

inline Status Read(const HandBits& bits, FieldBundle& bundle) {
  BitReader reader(bits.bytes);
  const Status status = ReadFieldBundle(reader, bundle);
  if (status.ok()) {
    EXPECT_EQ(reader.BitsConsumed(), bits.size);
  }
  return status;
}

inline void ExpectWritten(FieldBundle& bundle, const HandBits& bits) {
  BitWriter writer(DefaultMemoryManager());
  ASSERT_OK(WriteFieldBundle(bundle, writer, StatsLayer::kHeaders, nullptr));
  EXPECT_EQ(writer.BitsWritten(), bits.size);
  EXPECT_EQ(Must(CountFieldBits(bundle)).total_bits, bits.size);
  EXPECT_EQ(std::vector<uint8_t>(writer.Bytes().begin(), writer.Bytes().end()), bits.bytes);
}

// Reads `bits` into `bundle` as a streaming decoder would, one more byte at a time, and expects the
// result to be written as the same bits.
inline void ExpectReadAndWritten(const HandBits& bits, FieldBundle& bundle) {
  for (size_t size = 0; size < bits.bytes.size(); ++size) {
    BitReader reader(ByteSpan(bits.bytes).first(size));
    EXPECT_NEEDS_INPUT(ReadFieldBundle(reader, bundle)) << size << " bytes";
  }
  ASSERT_OK(Read(bits, bundle));
  ExpectWritten(bundle, bits);
}

}  // namespace vorn::test
