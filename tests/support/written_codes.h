// What the entropy code at the start of a written stream says of itself.

#pragma once

#include <cstddef>

#include "support/expect_status.h"
#include "vorn/base/bit_reader.h"
#include "vorn/base/span.h"
#include "vorn/entropy/decode/entropy_code.h"

namespace vorn::test {

// Whether the code lets copies of earlier values stand for runs of tokens.
inline bool CodeEnablesLz77(ByteSpan stream, size_t num_contexts) {
  BitReader reader(stream);
  EntropyCode code;
  ContextMap context_map;
  EXPECT_OK(ReadEntropyCode(DefaultMemoryManager(), reader, num_contexts, &code, &context_map));
  return code.lz77.enabled;
}

}  // namespace vorn::test
