/*
 * Turns a permutation into the rank of each element among those not yet used, and sends the ranks
 * as tokens without the known start and the zeros at the end. LehmerEncode checks the input as it
 * goes, MakePermutationTokens adds a count and the ranks, and WritePermutation codes the result.
 */
#include "vorn/entropy/encode/permutation_writer.h"

#include <utility>

#include "vorn/entropy/encode/entropy_encoder.h"
#include "vorn/entropy/remaining_elements.h"

namespace vorn {
namespace {

ValueOrStatus<ManagedVector<uint32_t>> LehmerEncode(const VornMemoryManager* memory,
                                                    Span<const uint32_t> permutation) {
  VORN_TRY_ASSIGN(auto ranks, ManagedVector<uint32_t>::Create(memory, permutation.size()));
  VORN_TRY_ASSIGN(auto remaining, RemainingElements::Create(memory, permutation.size()));
  for (size_t i = 0; i < permutation.size(); ++i) {
    const uint32_t element = permutation[i];
    VORN_REQUIRE(element < permutation.size());
    ranks[i] = remaining.RankOf(element);
    // The rank grows from `element` to the next number only if `element` is still there, so a
    // duplicate fails here.
    const bool is_remaining = remaining.RankOf(element + 1) > ranks[i];
    VORN_REQUIRE(is_remaining);
    remaining.Remove(element);
  }
  return ranks;
}

}  // namespace

Status MakePermutationTokens(Span<const uint32_t> permutation, size_t skip, TokenStream* tokens) {
  VORN_REQUIRE(!permutation.empty() && skip <= permutation.size());
  for (size_t i = 0; i < skip; ++i) VORN_REQUIRE(permutation[i] == i);
  VORN_TRY_ASSIGN(const ManagedVector<uint32_t> ranks, LehmerEncode(tokens->memory(), permutation));

  size_t end = ranks.size();
  while (end > skip && ranks[end - 1] == 0) --end;
  // Tells how many ranks follow. For 0 3 1 2 with a skip of 1 the ranks are 0 2 0 0, so the values
  // sent are 1 and 2.
  VORN_TRY(tokens->PushBack({PermutationTokenContext(static_cast<uint32_t>(ranks.size())),
                             static_cast<uint32_t>(end - skip)}));
  for (size_t i = skip; i < end; ++i) {
    VORN_TRY(tokens->PushBack({PermutationTokenContext(i > skip ? ranks[i - 1] : 0), ranks[i]}));
  }
  return Status::Ok();
}

Status WritePermutation(Span<const uint32_t> permutation, size_t skip, BitWriter& writer,
                        StatsLayer layer, EncoderStatsRecord* stats) {
  TokenStream tokens(writer.memory());
  VORN_TRY(MakePermutationTokens(permutation, skip, &tokens));
  return WriteCodeAndTokens(NoLz77EntropyOptions(), kNumPermutationContexts, std::move(tokens),
                            writer, layer, stats);
}

}  // namespace vorn
