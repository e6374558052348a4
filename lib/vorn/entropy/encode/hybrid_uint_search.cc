#include "vorn/entropy/encode/hybrid_uint_search.h"

#include <algorithm>
#include <vector>

#include "vorn/entropy/ans_alias_table.h"
#include "vorn/entropy/encode/ans_distribution.h"

namespace vorn {
namespace {

// The first of equal cost wins. That keeps every exponent within the alphabet's field: a larger one
// gives the same tokens as an earlier candidate.
constexpr HybridUintParams kShortList[] = {{4, 2, 0}, {4, 1, 2}, {0, 0, 0}, {2, 0, 1}};
constexpr HybridUintParams kFullList[] = {
    {4, 2, 0}, {4, 1, 0}, {4, 2, 1}, {4, 2, 2}, {4, 1, 2},  {5, 2, 0},  {5, 1, 0},
    {5, 2, 1}, {5, 2, 2}, {5, 1, 2}, {3, 2, 0}, {3, 1, 0},  {3, 2, 1},  {3, 1, 2},
    {4, 1, 3}, {5, 1, 4}, {5, 2, 3}, {6, 1, 5}, {6, 2, 4},  {6, 0, 0},  {0, 0, 0},
    {2, 0, 1}, {7, 0, 0}, {8, 0, 0}, {9, 0, 0}, {10, 0, 0}, {11, 0, 0}, {12, 0, 0}};

// The most tokens that a candidate may give. Prefix codes take longer alphabets than ANS, but the
// cost estimate prices more than kAnsMaxAlphabetSize tokens out for both.
constexpr uint32_t kMaxPrefixTokens = 4096;
constexpr uint32_t kMaxAnsTokens = kAnsMaxAlphabetSize;

// Tells apart any two values that some candidate can code in fewer than kMaxAnsTokens tokens and
// tells apart. Counted once with this, the streams need not be read again for each candidate.
constexpr HybridUintParams kFinestSplit(8, 2, 5);

// Stands for all the values with one token under kFinestSplit.
struct ValueCount {
  uint32_t value;
  uint32_t count;
};

std::vector<ValueCount> ListValues(const SymbolHistogram& finest) {
  std::vector<ValueCount> values;
  const Span<const uint32_t> counts = finest.Counts();
  for (uint32_t token = 0; token < counts.size(); ++token) {
    if (counts[token] == 0) continue;
    const bool is_literal = token < kFinestSplit.split_token;
    values.push_back({is_literal ? token : kFinestSplit.Join(token, 0), counts[token]});
  }
  return values;
}

// The ANS estimate serves for prefix codes too.
float CostOfParams(Span<const ValueCount> values, const HybridUintParams& params,
                   uint32_t token_limit, SymbolHistogram* scratch) {
  scratch->Clear();
  uint64_t extra_bits = 0;
  for (const ValueCount& entry : values) {
    const SplitValue split = params.Split(entry.value);
    if (split.token >= token_limit) return kUncodableCost;
    scratch->Add(split.token, entry.count);
    extra_bits += uint64_t{split.extra_bit_count} * entry.count;
  }
  const uint32_t msb_field_bits = BitWidth(params.split_exponent);
  const uint32_t lsb_field_bits = BitWidth(params.split_exponent - params.msb_in_token);
  return AnsHistogramCost(scratch->Counts()) + static_cast<float>(extra_bits) +
         static_cast<float>(msb_field_bits) + static_cast<float>(lsb_field_bits);
}

HybridUintParams CheapestParams(Span<const ValueCount> values,
                                Span<const HybridUintParams> candidates, uint32_t token_limit) {
  SymbolHistogram scratch;
  HybridUintParams best = candidates.front();
  float best_cost = kUncodableCost;
  for (const HybridUintParams& params : candidates) {
    const float cost = CostOfParams(values, params, token_limit, &scratch);
    if (cost < best_cost) {
      best = params;
      best_cost = cost;
    }
  }
  return best;
}

}  // namespace

HybridUintParams InitialHybridUintParams(HybridUintMode mode) {
  if (mode == HybridUintMode::kFixed000) return {0, 0, 0};
  if (mode == HybridUintMode::kFixed201) return {2, 0, 1};
  return {4, 2, 0};
}

void SearchHybridUintParams(HybridUintMode mode, Span<const TokenStream> streams,
                            Span<const uint8_t> context_map, Span<SymbolHistogram> clusters,
                            BuiltEntropyCode* code) {
  // Copy lengths have a configuration of their own, so they go straight into the clusters.
  std::vector<SymbolHistogram> finest(clusters.size());
  for (SymbolHistogram& cluster : clusters) cluster.Clear();
  for (const TokenStream& stream : streams) {
    for (const EntropyToken token : stream) {
      SymbolHistogram* const histograms = token.is_copy_length() ? clusters.data() : finest.data();
      const uint32_t symbol = SplitToken(token, kFinestSplit, code->lz77).token;
      histograms[context_map[token.context()]].Add(symbol);
    }
  }

  Span<const HybridUintParams> candidates = kFullList;
  if (mode == HybridUintMode::kShortSearch) candidates = kShortList;
  uint32_t token_limit = code->use_prefix_codes ? kMaxPrefixTokens : kMaxAnsTokens;
  if (code->lz77.enabled) token_limit = std::min(token_limit, code->lz77.min_symbol);

  for (size_t h = 0; h < clusters.size(); ++h) {
    const std::vector<ValueCount> values = ListValues(finest[h]);
    const HybridUintParams params = CheapestParams(values, candidates, token_limit);
    code->histograms[h].uint_params = params;
    for (const ValueCount& entry : values) {
      clusters[h].Add(params.Split(entry.value).token, entry.count);
    }
  }
}

}  // namespace vorn
