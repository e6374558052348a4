// What the encoder turns all its data into before entropy coding: values with their contexts.

#pragma once

#include <cstdint>

#include "vorn/base/managed_vector.h"

namespace vorn {

struct EntropyToken {
  EntropyToken() = default;
  constexpr EntropyToken(uint32_t context, uint32_t token_value)
      : context_and_flag(context << 1), value(token_value) {}

  // Starts an LZ77 copy; the next token is its distance. `length` excludes the minimum length.
  static constexpr EntropyToken CopyLength(uint32_t context, uint32_t length) {
    EntropyToken token(context, length);
    token.context_and_flag |= 1;
    return token;
  }

  constexpr uint32_t context() const { return context_and_flag >> 1; }
  constexpr bool is_copy_length() const { return (context_and_flag & 1) != 0; }

  friend constexpr bool operator==(const EntropyToken& a, const EntropyToken& b) {
    return a.context_and_flag == b.context_and_flag && a.value == b.value;
  }

  uint32_t context_and_flag;
  uint32_t value;
};

using TokenStream = ManagedVector<EntropyToken>;

}  // namespace vorn
