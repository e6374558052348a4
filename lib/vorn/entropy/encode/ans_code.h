// The tables with which the writer codes the symbols of one ANS histogram.

#pragma once

#include <cstdint>
#include <vector>

#include "vorn/base/status.h"
#include "vorn/entropy/encode/ans_distribution.h"

namespace vorn {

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

ValueOrStatus<AnsCode> BuildAnsCode(AnsDistribution distribution, uint32_t log_alphabet_size);

}  // namespace vorn
