// Counts of symbols, and the estimates in bits that clustering and cost trials make from them.

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/base/compiler.h"
#include "vorn/base/span.h"

namespace vorn {

// Holds fewer than 2^31 symbols in all.
class SymbolHistogram {
 public:
  VORN_INLINE void Add(uint32_t symbol, uint32_t count = 1) {
    if (VORN_UNLIKELY(symbol >= counts_.size())) GrowFor(symbol);
    counts_[symbol] += count;
    total_ += count;
  }
  void Add(const SymbolHistogram& other);

  // Keeps the storage.
  void Clear();

  uint32_t total() const { return total_; }
  bool empty() const { return total_ == 0; }

  // The counts up to the last that is not zero. An empty histogram gives one zero.
  Span<const uint32_t> Counts() const;

  // The Shannon bound for coding all the symbols, in bits. The two functions below use the
  // result of the last call, whatever was added since.
  float ComputeEntropy();

  // The bits lost by coding two histograms with their sum. Both entropies are up to date.
  static float MergeCost(const SymbolHistogram& a, const SymbolHistogram& b);

  // The bits lost by coding `actual`, whose entropy is up to date, with `coding` as it is. Infinite
  // if `coding` lacks one of the symbols.
  static float CodingDivergence(const SymbolHistogram& actual, const SymbolHistogram& coding);

 private:
  void GrowFor(uint32_t symbol);

  std::vector<uint32_t> counts_;  // A whole number of vectors.
  uint32_t total_ = 0;
  float entropy_ = 0;
};

inline float HistogramBitCost(SymbolHistogram& histogram) { return histogram.ComputeEntropy(); }

}  // namespace vorn
