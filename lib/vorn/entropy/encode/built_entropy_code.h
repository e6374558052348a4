// An entropy code as the encoder holds it: enough to write its description and its tokens.

#pragma once

#include <cstdint>
#include <vector>

#include "vorn/entropy/encode/entropy_token.h"
#include "vorn/entropy/hybrid_uint.h"
#include "vorn/entropy/lz77_settings.h"
#include "vorn/entropy/prefix_code_syntax.h"

namespace vorn {

// Counts that add up to kAnsTotal, in a form that the stream can hold.
struct AnsDistribution {
  std::vector<uint32_t> counts;
  bool is_flat = false;
  // Unless flat: the precision of the counts, and the one count that is not written.
  uint32_t shift = 0;
  uint32_t omitted_position = 0;
};

struct AnsSymbolCode {
  // The writer divides by the frequency as (x * reciprocal) >> kReciprocalBits.
  static constexpr uint32_t kReciprocalBits = 44;

  uint64_t reciprocal = 0;
  uint32_t frequency = 0;
  uint32_t first_slot = 0;  // Where the symbol's slots start in the reverse map.
};

struct AnsCode {
  AnsDistribution distribution;
  std::vector<AnsSymbolCode> symbols;
  // The slots of the alias table, by symbol and then by offset.
  std::vector<uint16_t> reverse_map;
};

struct PrefixCode {
  // One per symbol of the alphabet. All are empty if only the last symbol occurs.
  std::vector<CodeWord> words;
};

// The code of one clustered histogram.
struct HistogramCode {
  HybridUintParams uint_params;
  // Only the one that the entropy code uses is filled.
  AnsCode ans;
  PrefixCode prefix;
};

struct BuiltEntropyCode {
  std::vector<HistogramCode> histograms;  // At most kMaxHistograms.
  bool use_prefix_codes = false;
  uint32_t log_alphabet_size = 0;
  Lz77Settings lz77;
};

// The symbol and extra bits of `token` in a histogram with `params`.
VORN_INLINE SplitValue SplitToken(EntropyToken token, const HybridUintParams& params,
                                  const Lz77Settings& lz77) {
  if (VORN_LIKELY(!token.is_copy_length())) return params.Split(token.value);
  SplitValue length = lz77.length_params.Split(token.value);
  length.token += lz77.min_symbol;
  return length;
}

}  // namespace vorn
