/*
 * Inverts the decoder's alias table, so that the writer can get from a symbol and an offset to the
 * slot that decodes to them.
 */
#include "vorn/entropy/encode/ans_code.h"

#include <array>
#include <utility>

#include "vorn/base/integer_math.h"
#include "vorn/entropy/ans_alias_table.h"

namespace vorn {

ValueOrStatus<AnsCode> BuildAnsCode(AnsDistribution distribution, uint32_t log_alphabet_size) {
  std::array<AnsAliasEntry, kAnsMaxAlphabetSize> table;
  VORN_TRY(BuildAnsAliasTable(distribution.counts, log_alphabet_size, table.data()));

  AnsCode code;
  code.distribution = std::move(distribution);
  code.symbols.reserve(code.distribution.counts.size());
  uint32_t first_slot = 0;
  for (const uint32_t frequency : code.distribution.counts) {
    constexpr uint64_t kOne = uint64_t{1} << AnsSymbolCode::kReciprocalBits;
    // Rounded up, because with a reciprocal rounded down 3 / 3 would come out as 0.
    code.symbols.push_back({frequency == 0 ? 0 : DivCeil(kOne, frequency), frequency, first_slot});
    // Frequencies 3, 0 and 5 start at 0, 3 and 3, so offset 2 of the last symbol lands at 5.
    first_slot += frequency;
  }

  code.reverse_map.resize(kAnsTotal);
  for (uint16_t slot = 0; slot < kAnsTotal; ++slot) {
    const AnsSlotOwner owner =
        FindAnsSlotOwner(table.data(), slot, kAnsLogTotal - log_alphabet_size);
    code.reverse_map[code.symbols[owner.symbol].first_slot + owner.offset] = slot;
  }
  return code;
}

}  // namespace vorn
