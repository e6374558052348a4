/*
 * Reads a permutation as a count and that many ranks, checks each rank, then turns the ranks into
 * elements in place. Each rank is also the context of the next, so they can only be read in order.
 */
#include "vorn/entropy/decode/permutation.h"

#include <algorithm>

#include "vorn/entropy/remaining_elements.h"

namespace vorn {
namespace {

// In place. Each rank is below the number of entries from it to the end.
Status LehmerToPermutation(const VornMemoryManager* memory, Span<uint32_t> entries) {
  VORN_TRY_ASSIGN(RemainingElements remaining, RemainingElements::Create(memory, entries.size()));
  for (uint32_t& entry : entries) {
    // With three elements, the ranks 2, 0, 0 give 2, 0, 1.
    entry = remaining.ElementAtRank(entry);
    remaining.Remove(entry);
  }
  return Status::Ok();
}

}  // namespace

Status ReadLehmerSequence(const VornMemoryManager* memory, ContextReader& stream, size_t skip,
                          size_t size, uint32_t* permutation) {
  VORN_ASSERT(skip <= size);
  const uint32_t count = stream.Read(PermutationTokenContext(static_cast<uint32_t>(size)));
  // A `size` of 0 fails, though its count has been read.
  VORN_REQUIRE(size > 0 && count <= size - skip);

  // Entries that are not sent are 0.
  if (permutation != nullptr) std::fill_n(permutation, size, 0);
  uint32_t rank = 0;
  for (size_t i = skip; i < skip + count; ++i) {
    rank = stream.Read(PermutationTokenContext(rank));
    // Entry i picks from `size` - i elements: with 4 in all, entry 2 may have rank 0 or 1.
    VORN_REQUIRE(rank < size - i);
    if (permutation != nullptr) permutation[i] = rank;
  }
  return permutation != nullptr ? LehmerToPermutation(memory, {permutation, size}) : Status::Ok();
}

Status ReadEntropyCodedPermutation(const VornMemoryManager* memory, BitReader& reader, size_t skip,
                                   size_t size, uint32_t* permutation) {
  ContextReader stream(reader);
  VORN_TRY(stream.Begin(memory, kNumPermutationContexts));
  VORN_TRY(ReadLehmerSequence(memory, stream, skip, size, permutation));
  return stream.CheckFinalState();
}

}  // namespace vorn
