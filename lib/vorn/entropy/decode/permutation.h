// Reads permutations, which are sent as Lehmer codes: each element's rank among those still left.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/bit_reader.h"
#include "vorn/base/status.h"
#include "vorn/entropy/decode/context_reader.h"
#include "vorn/entropy/permutation_contexts.h"

namespace vorn {

// Reads a permutation of `size` elements, of which the first `skip` stay in place, from a stream of
// kNumPermutationContexts contexts. With a null `permutation` it is only checked and passed over.
Status ReadLehmerSequence(const VornMemoryManager* memory, ContextReader& stream, size_t skip,
                          size_t size, uint32_t* permutation);

// The same for a permutation that is a whole stream, with an entropy code of its own.
Status ReadEntropyCodedPermutation(const VornMemoryManager* memory, BitReader& reader, size_t skip,
                                   size_t size, uint32_t* permutation);

}  // namespace vorn
