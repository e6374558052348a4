// Turns symbol counts into the ANS distribution that codes them, and itself, in the fewest bits.

#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "vorn/base/span.h"
#include "vorn/entropy/encode/bit_sink.h"
#include "vorn/entropy/encode/entropy_coder_options.h"

namespace vorn {

// Counts that add up to kAnsTotal, in a form that the stream can hold. The last is not zero.
struct AnsDistribution {
  std::vector<uint32_t> counts;
  bool is_flat = false;
  // Unless flat: the precision of the counts, and the one count that is not written.
  uint32_t shift = 0;
  uint32_t omitted_position = 0;
};

struct AnsChoice {
  AnsDistribution distribution;
  float cost;  // Bits for the distribution and the symbols.
};

// `counts` are those of a SymbolHistogram, and no more than ANS has symbols.
AnsChoice ChooseAnsShift(Span<const uint32_t> counts, AnsShiftSearch search);

inline constexpr float kUncodableCost = std::numeric_limits<float>::max();

// The cost after a quick search, or kUncodableCost for too many symbols.
float AnsHistogramCost(Span<const uint32_t> counts);

void WriteAnsCounts(const AnsDistribution& distribution, BitSink& sink);

}  // namespace vorn
