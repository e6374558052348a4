/*
 * Counts the tokens of streams, either in all or as one histogram of symbols for each context.
 */
#include "vorn/entropy/encode/token_counting.h"

#include "vorn/entropy/encode/built_entropy_code.h"

namespace vorn {

uint64_t CountTokens(Span<const TokenStream> streams) {
  uint64_t count = 0;
  for (const TokenStream& stream : streams) count += stream.size();
  return count;
}

ValueOrStatus<ManagedVector<SymbolHistogram>> CountContextHistograms(
    const VornMemoryManager* memory, size_t num_contexts, Span<const TokenStream> streams,
    HybridUintParams params, const Lz77Settings& lz77) {
  VORN_TRY_ASSIGN(auto histograms, ManagedVector<SymbolHistogram>::Create(memory, num_contexts));
  const Span<SymbolHistogram> by_context = histograms;
  for (const TokenStream& stream : streams) {
    for (const EntropyToken token : stream) {
      // Only the symbol is counted, not the extra bits that go with it. Each context must be below
      // `num_contexts`, so streams with copies need room for the distance context.
      by_context[token.context()].Add(SplitToken(token, params, lz77).token);
    }
  }
  return histograms;
}

}  // namespace vorn
