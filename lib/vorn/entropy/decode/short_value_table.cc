/*
 * Works out in advance what each pattern of kBits stream bits decodes to. Patterns it skips keep
 * the default length of kBits + 1, which sends SymbolCursor to its general read.
 */
#include "vorn/entropy/decode/short_value_table.h"

#include "vorn/base/integer_math.h"

namespace vorn {

ShortValueTable::ShortValueTable(const EntropyCode& code, size_t histogram)
    : histogram_(histogram) {
  VORN_ASSERT(code.use_prefix_codes);
  const HybridUintParams params = code.histograms[histogram].hybrid_params;
  const PrefixTableEntry* root = &code.prefix_tables[code.histograms[histogram].table_start];
  for (uint32_t bits = 0; bits < kSize; ++bits) {
    const PrefixTableEntry word = root[bits & LowBitsMask(kPrefixRootBits)];
    if (word.length > kPrefixRootBits) continue;
    if (code.lz77.enabled && word.value >= code.lz77.min_symbol) continue;

    uint32_t length = word.length;
    uint32_t value = word.value;
    if (value >= params.split_token) {
      const uint32_t extra_count = params.ExtraBitCount(value);
      value =
          params.Join(value, (bits >> length) & static_cast<uint32_t>(LowBitsMask(extra_count)));
      length += extra_count;
    }
    // Extra bits that lie past the index were taken as zeros above, so such a value must be
    // dropped. A 6-bit symbol with 6 extra bits needs 12, one too many.
    if (length > kBits || value > UINT16_MAX) continue;
    entries_[bits] = {static_cast<uint8_t>(length), static_cast<uint16_t>(value)};
  }
}

}  // namespace vorn
