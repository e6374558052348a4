/*
 * Estimates the bits that symbol counts cost, four counts at a time. The three estimates share one
 * kind of sum, each count times the bits that SymbolBits gives its symbol, and differ in whose
 * counts set those bits. MergeCost and CodingDivergence subtract the entropy_ that ComputeEntropy
 * stored, so it has to run first on the histograms they subtract.
 */
#include "vorn/entropy/encode/symbol_histogram.h"

#include <algorithm>
#include <limits>

#include "vorn/base/fast_math.h"
#include "vorn/base/integer_math.h"

namespace vorn {
namespace {

// Zero beyond the end of `counts`.
VORN_INLINE Int4 LoadCounts(const std::vector<uint32_t>& counts, size_t i) {
  return i < counts.size() ? As<int32_t>(Load(&counts[i])) : Broadcast(0);
}

// The bits for symbols that make up `counts` of `total`. The fast logarithm of 1 is not quite 0, so
// a symbol that is alone is made free by hand.
class SymbolBits {
 public:
  // `total` must not be 0, so the callers deal with empty histograms first.
  explicit SymbolBits(uint32_t total)
      : total_(static_cast<int32_t>(total)), inverse_total_(1.0f / static_cast<float>(total)) {}

  VORN_INLINE Float4 operator()(Int4 counts) const {
    return ZeroIf(As<float>(counts == total_), -FastLog2x4(ToFloat(counts) * inverse_total_));
  }

 private:
  Int4 total_;
  Float4 inverse_total_;
};

}  // namespace

// Rounded up so that each load of four counts stays within the storage: symbol 5 gives 8 entries.
void SymbolHistogram::GrowFor(uint32_t symbol) { counts_.resize(RoundUpTo(symbol + 1, kLanes)); }

void SymbolHistogram::Add(const SymbolHistogram& other) {
  counts_.resize(std::max(counts_.size(), other.counts_.size()));
  for (size_t i = 0; i < other.counts_.size(); ++i) counts_[i] += other.counts_[i];
  total_ += other.total_;
}

void SymbolHistogram::Clear() {
  counts_.clear();
  total_ = 0;
}

Span<const uint32_t> SymbolHistogram::Counts() const {
  static constexpr uint32_t kZero[] = {0};
  // Without this the loop below would find no count to stop at.
  if (empty()) return kZero;
  size_t size = counts_.size();
  while (counts_[size - 1] == 0) --size;
  return {counts_.data(), size};
}

float SymbolHistogram::ComputeEntropy() {
  if (empty()) return entropy_ = 0;
  const SymbolBits bits(total_);
  Float4 sum = 0.0f;
  for (size_t i = 0; i < counts_.size(); i += kLanes) {
    const Int4 counts = LoadCounts(counts_, i);
    // Counts of 2, 2 and 4 give about 4 + 4 + 4 = 12 bits.
    sum += ToFloat(counts) * bits(counts);
  }
  return entropy_ = SumLanes(sum);
}

float SymbolHistogram::MergeCost(const SymbolHistogram& a, const SymbolHistogram& b) {
  if (a.empty() || b.empty()) return 0;
  const SymbolBits bits(a.total_ + b.total_);
  Float4 sum = 0.0f;
  for (size_t i = 0; i < std::max(a.counts_.size(), b.counts_.size()); i += kLanes) {
    const Int4 counts = LoadCounts(a.counts_, i) + LoadCounts(b.counts_, i);
    sum += ToFloat(counts) * bits(counts);
  }
  // Four of one symbol and four of another cost nothing apart but about 8 bits together, so
  // merging them loses 8.
  return SumLanes(sum) - a.entropy_ - b.entropy_;
}

float SymbolHistogram::CodingDivergence(const SymbolHistogram& actual,
                                        const SymbolHistogram& coding) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  if (actual.empty()) return 0;
  if (coding.empty()) return kInfinity;
  const SymbolBits bits(coding.total_);
  Float4 sum = 0.0f;
  for (size_t i = 0; i < actual.counts_.size(); i += kLanes) {
    const Int4 counts = LoadCounts(actual.counts_, i);
    const Int4 coding_counts = LoadCounts(coding.counts_, i);
    // LoadCounts gives 0 past the end of `coding`, so symbols beyond its storage are caught too.
    if (AnyTrue((counts != 0) & (coding_counts == 0))) return kInfinity;
    sum += ToFloat(counts) * bits(coding_counts);
  }
  return SumLanes(sum) - actual.entropy_;
}

}  // namespace vorn
