// An entropy code as the encoder holds it: enough to write its description and its tokens.

#pragma once

#include <cstdint>
#include <vector>

#include "vorn/entropy/encode/ans_code.h"
#include "vorn/entropy/encode/entropy_token.h"
#include "vorn/entropy/encode/prefix_code_builder.h"
#include "vorn/entropy/hybrid_uint.h"
#include "vorn/entropy/lz77_settings.h"

namespace vorn {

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
