// Turns a fuzzer's bytes into decisions. Zeros, which also follow the last byte, give the plainest.
//
// Stored inputs depend on the order of the draws, and compilers differ in the order in which they
// evaluate arguments and operands: draw once in each expression.

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "vorn/base/span.h"

namespace vorn::fuzz {

class Choices {
 public:
  explicit Choices(ByteSpan bytes) : bytes_(bytes) {}

  uint8_t Byte() { return position_ < bytes_.size() ? bytes_[position_++] : 0; }

  uint32_t Bytes(size_t count) {
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i) value |= uint32_t{Byte()} << (8 * i);
    return value;
  }

  // `bound` is at most 65536.
  uint32_t Below(uint32_t bound) { return Bytes(bound <= 256 ? 1 : 2) % bound; }
  // Both ends included.
  int32_t Int(int32_t low, int32_t high) { return low + Below(high - low + 1); }
  bool OneIn(uint32_t n) { return Below(n) == n - 1; }
  bool Flag() { return OneIn(2); }

  template <typename T, size_t kCount>
  T Among(const T (&values)[kCount]) {
    return values[Below(kCount)];
  }

  // Mostly Int(low, high), at times a value just or far outside.
  int32_t RoughInt(int32_t low, int32_t high) {
    return OneIn(kRarely) ? Among({low - 1, high + 1, 1 << 16, INT32_MAX, INT32_MIN, -2})
                          : Int(low, high);
  }

  // Mostly from `low` to `high`, at times ExtremeFloat.
  float RoughFloat(float low, float high) {
    return OneIn(kRarely) ? ExtremeFloat() : low + (high - low) * Byte() / 255;
  }

  float ExtremeFloat() {
    using Limits = std::numeric_limits<float>;
    return Among({0.0f, -0.0f, -1.0f, 1e-9f, 1e-4f, 65504.0f, 65536.0f, -1e5f, 1e19f, -1e30f,
                  Limits::denorm_min(), Limits::max(), Limits::infinity(), -Limits::infinity(),
                  Limits::quiet_NaN()});
  }

 private:
  static constexpr uint32_t kRarely = 64;

  ByteSpan bytes_;
  size_t position_ = 0;
};

// The targets that read a file take their choices from this many bytes after it.
inline constexpr size_t kTrailerBytes = 40;

struct FileWithChoices {
  FileWithChoices(const uint8_t* data, size_t size)
      : file(data, size - std::min(size, kTrailerBytes)),
        choices({file.end(), size - file.size()}) {}

  ByteSpan file;
  Choices choices;
};

}  // namespace vorn::fuzz
