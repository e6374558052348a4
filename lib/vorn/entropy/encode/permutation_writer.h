// Writes permutations as Lehmer codes.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/bit_writer.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"
#include "vorn/entropy/encode/entropy_token.h"
#include "vorn/entropy/permutation_contexts.h"

namespace vorn {

// Appends to `tokens`, in kNumPermutationContexts contexts. The first `skip` elements are not sent.
// Fails unless they are in place and `permutation` holds each index once.
Status MakePermutationTokens(Span<const uint32_t> permutation, size_t skip, TokenStream* tokens);

// Writes one permutation as a whole stream, with an entropy code of its own.
Status WritePermutation(Span<const uint32_t> permutation, size_t skip, BitWriter& writer,
                        StatsLayer layer, EncoderStatsRecord* stats);

}  // namespace vorn
