// Entropy-codes a hand-made list of values, as the stream of a frame's patches or splines.

#pragma once

#include <vector>

#include "support/expect_status.h"
#include "vorn/entropy/encode/entropy_encoder.h"

namespace vorn::test {

using Tokens = std::vector<EntropyToken>;

inline Tokens Joined(const std::vector<Tokens>& parts) {
  Tokens all;
  for (const Tokens& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

inline BitWriter WriteSideData(const Tokens& tokens, size_t num_contexts) {
  TokenStream stream(DefaultMemoryManager());
  EXPECT_OK(stream.Assign(tokens));
  BitWriter writer(DefaultMemoryManager());
  EXPECT_OK(WriteCodeAndTokens({}, num_contexts, std::move(stream), writer, StatsLayer::kHeaders,
                               nullptr));
  return writer;
}

}  // namespace vorn::test
