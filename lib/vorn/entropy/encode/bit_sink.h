// Lets one function both write a structure and tell its size.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/bit_writer.h"
#include "vorn/base/integer_math.h"

namespace vorn {

class BitSink {
 public:
  // Only counts.
  BitSink() = default;
  // The caller has opened a reservation.
  explicit BitSink(BitWriter& writer) : writer_(&writer) {}

  void Write(size_t count, uint64_t bits) {
    count_ += count;
    if (writer_ != nullptr) writer_->Write(count, bits);
  }

  void WriteVarLenU8(uint32_t value) { WriteVarLen(3, value); }
  void WriteVarLenU16(uint32_t value) { WriteVarLen(4, value); }

  size_t count() const { return count_; }

 private:
  void WriteVarLen(size_t exponent_bits, uint32_t value) {
    Write(1, value != 0);
    if (value == 0) return;
    const uint32_t exponent = FloorLog2(value);
    Write(exponent_bits, exponent);
    Write(exponent, value - (1u << exponent));
  }

  BitWriter* writer_ = nullptr;
  size_t count_ = 0;
};

}  // namespace vorn
