// The prefix code of one channel: built from token counts under per-symbol length limits.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vorn/base/bit_writer.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"
#include "vorn/entropy/prefix_code_syntax.h"
#include "vorn/fast_lossless/sample_layout.h"

namespace vorn {

// Bits as they are written, the first one lowest.
struct BitPattern {
  uint32_t bits = 0;
  uint32_t length = 0;

  constexpr BitPattern Then(BitPattern next) const {
    return {bits | next.bits << length, length + next.length};
  }
};

struct FastPrefixCode {
  // Residuals below this, which includes all of 8-bit images, are looked up whole.
  static constexpr uint32_t kNumTabledLiterals = 1024;
  static constexpr uint32_t kMaxTabledLiteralBits = 8 + 9;
  static constexpr uint32_t kMaxLiteralBits = 8 + 17;

  // The token of a zig-zagged residual, and its extra bits.
  BitPattern Literal(uint32_t zigzag) const {
    const uint32_t token = ResidualToken(zigzag);
    if (token == 0) return raw[0];
    return raw[token].Then({zigzag - (1u << (token - 1)), token - 1});
  }

  std::array<BitPattern, kNumResidualTokens> raw;
  std::array<BitPattern, kNumLzLengthTokens> lz77;
  std::array<BitPattern, kNumTabledLiterals> literals;
};

using FastPrefixCodes = std::array<FastPrefixCode, kFastMaxChannels>;

struct LengthLimits {
  uint8_t min;
  uint8_t max;
};

// Sets the lengths of the cheapest complete code within the limits. Symbols that never occur get 0.
// At least two do occur, and the limits allow a complete code.
Status ComputeLimitedCodeLengths(Span<const uint64_t> counts, Span<const LengthLimits> limits,
                                 Span<CodeWord> code);

Status BuildFastPrefixCode(const FastTokenCounts& counts, SampleDepthClass depth_class,
                           FastPrefixCode* code);

// Writes the code's description: a complex prefix code of RFC 7932 over 257 symbols.
Status WriteFastPrefixCode(const FastPrefixCode& code, BitWriter* writer);

}  // namespace vorn
