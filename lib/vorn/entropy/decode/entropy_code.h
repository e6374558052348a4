// The description that opens every entropy-coded stream, read into decoding tables.

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/base/bit_reader.h"
#include "vorn/base/managed_vector.h"
#include "vorn/base/status.h"
#include "vorn/entropy/ans_alias_table.h"
#include "vorn/entropy/context_map.h"
#include "vorn/entropy/decode/prefix_code.h"
#include "vorn/entropy/hybrid_uint.h"
#include "vorn/entropy/lz77_settings.h"

namespace vorn {

// Read-only once filled, so any number of SymbolReaders may share it, on any threads.
struct EntropyCode {
  static constexpr int32_t kNoSoleSymbol = -1;

  struct Histogram {
    HybridUintParams hybrid_params;
    // Where its table starts in `alias_tables` or `prefix_tables`.
    uint32_t table_start = 0;
    // The only symbol that an ANS histogram can give, if it has just one.
    int32_t sole_symbol = kNoSoleSymbol;
  };

  // Raises `max_value_bits` to cover the values of `symbol`.
  void TrackValueBits(size_t histogram, uint32_t symbol);

  std::vector<Histogram> histograms;  // At most kMaxHistograms.
  bool use_prefix_codes = false;
  uint32_t log_alphabet_size = 0;
  ManagedVector<AnsAliasEntry> alias_tables;
  ManagedVector<PrefixTableEntry> prefix_tables;

  Lz77Settings lz77;
  uint32_t distance_histogram = 0;

  // No value read through this code needs more bits.
  uint32_t max_value_bits = 0;

  const VornMemoryManager* memory = nullptr;
};

// Replaces `code` and `context_map`, which gets one entry per context and one more with LZ77.
// Input that ends early may pass for a valid or an invalid code: the caller checks the bounds.
Status ReadEntropyCode(const VornMemoryManager* memory, BitReader& reader, size_t num_contexts,
                       EntropyCode* code, ContextMap* context_map, bool forbid_lz77 = false);

// Fills `context_map`, which is not empty, and returns the number of histograms that it uses.
ValueOrStatus<size_t> ReadContextMap(const VornMemoryManager* memory, BitReader& reader,
                                     Span<uint8_t> context_map);

}  // namespace vorn
