// Estimates in bits for deciding between copies and plain values, before any code is built.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/managed_vector.h"
#include "vorn/entropy/encode/entropy_token.h"
#include "vorn/entropy/encode/symbol_histogram.h"
#include "vorn/entropy/lz77_settings.h"

namespace vorn {

// What a copy costs in most streams. `length_value` excludes the minimum length.
float TypicalCopyCost(uint32_t length_value, uint32_t distance_symbol);

// What each symbol costs in each context, going by how often it occurs in some streams.
class SymbolCostModel {
 public:
  // `whole_bits` rounds up, as prefix codes do.
  static ValueOrStatus<SymbolCostModel> Build(const VornMemoryManager* memory, size_t num_contexts,
                                              Span<const TokenStream> streams,
                                              const Lz77Settings& lz77, bool whole_bits);

  float SymbolCost(uint32_t context, uint32_t symbol) const {
    const Context& costs = contexts_[context];
    if (VORN_LIKELY(symbol < costs.size)) return costs_[costs.first + symbol];
    return symbol < alphabet_size_ ? 0 : kUnseenSymbolCost;
  }

  // A token that is not a copy length, with its extra bits.
  float ValueCost(EntropyToken token) const {
    const SplitValue split = kValueSplit.Split(token.value);
    return SymbolCost(token.context(), split.token) + static_cast<float>(split.extra_bit_count);
  }

  // In double, because a float sum stops counting single bits at 2^24.
  double ValuesCost(Span<const EntropyToken> tokens) const {
    double cost = 0;
    for (const EntropyToken& token : tokens) cost += ValueCost(token);
    return cost;
  }

  // The surcharge for starting a copy in a context that has had none.
  float EscapeCost(uint32_t context) const { return contexts_[context].escape_cost; }

 private:
  static constexpr HybridUintParams kValueSplit{4, 2, 0};
  static constexpr float kUnseenSymbolCost = 12;

  struct Context {
    uint32_t first;  // In costs_.
    uint32_t size;
    float escape_cost;
  };

  explicit SymbolCostModel(const VornMemoryManager* memory) : contexts_(memory), costs_(memory) {}

  Status AddContext(const SymbolHistogram& histogram, bool whole_bits);

  ManagedVector<Context> contexts_;
  ManagedVector<float> costs_;
  uint32_t alphabet_size_ = 0;  // The largest of any context.
};

}  // namespace vorn
