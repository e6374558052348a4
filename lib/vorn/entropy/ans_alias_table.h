// The alias table of an ANS histogram: which symbol owns each of the 4096 slots.
//
// The slots are cut into as many equal buckets as the alphabet has room for symbols. Each bucket is
// shared by at most two symbols, so finding the owner of a slot takes one table read.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/compiler.h"
#include "vorn/base/integer_math.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"

namespace vorn {

// The counts of a histogram add up to kAnsTotal.
inline constexpr uint32_t kAnsLogTotal = 12;
inline constexpr uint32_t kAnsTotal = 1 << kAnsLogTotal;

inline constexpr uint32_t kAnsMinLogAlphabetSize = 5;
inline constexpr uint32_t kAnsMaxLogAlphabetSize = 8;
inline constexpr uint32_t kAnsMaxAlphabetSize = 1 << kAnsMaxLogAlphabetSize;

// The state that a writer starts from, and so the one in which a reader must end.
inline constexpr uint32_t kAnsFinalState = 0x130000;

// The state is refilled and drained this many bits at a time.
inline constexpr uint32_t kAnsWordBits = 16;

// One bucket. Slots below the cutoff belong to the symbol with the bucket's index, the others to
// `right_value`.
struct alignas(8) AnsAliasEntry {
  uint8_t cutoff;
  uint8_t right_value;
  uint16_t freq0;
  uint16_t offsets1;
  uint16_t freq1_xor_freq0;
};

struct AnsSlotOwner {
  uint32_t symbol;
  uint32_t frequency;
  uint32_t offset;  // The slot's rank among those of the symbol.
};

// Which side of the cutoff a slot lies on is as good as random, so the choice must not branch.
// Bits of `slot` above kAnsLogTotal choose among tables that lie one after another from `table`.
VORN_INLINE AnsSlotOwner FindAnsSlotOwner(const AnsAliasEntry* table, uint32_t slot,
                                          uint32_t log_bucket_size) {
  const uint32_t bucket = (slot & (kAnsTotal - 1)) >> log_bucket_size;
  const uint32_t position = slot & ((1u << log_bucket_size) - 1);
  const AnsAliasEntry& entry = table[slot >> log_bucket_size];
  const uint32_t cutoff = entry.cutoff;
  return {SelectIfBelow(position, cutoff, bucket, entry.right_value),
          SelectIfBelow(position, cutoff, entry.freq0, entry.freq0 ^ entry.freq1_xor_freq0),
          SelectIfBelow(position, cutoff, position, position + entry.offsets1)};
}

// Shares kAnsTotal out evenly; the first counts take the remainder.
void FillUniformHistogram(Span<uint32_t> counts);

// Fills 2^log_alphabet_size `entries`. Fails unless the counts fit the alphabet and add up to
// kAnsTotal. All-zero counts stand for symbol 0 alone.
Status BuildAnsAliasTable(Span<const uint32_t> counts, uint32_t log_alphabet_size,
                          AnsAliasEntry* entries);

}  // namespace vorn
