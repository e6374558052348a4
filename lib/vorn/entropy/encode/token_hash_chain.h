// Finds earlier occurrences of the values at a position of a token stream.

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "vorn/base/managed_vector.h"
#include "vorn/base/span.h"
#include "vorn/entropy/encode/entropy_token.h"

namespace vorn {

struct Lz77Match {
  uint32_t length = 0;
  uint32_t distance_symbol = 0;
};

// Positions are chained by the hash of their next three values. Long runs of zeros would make those
// chains useless, so positions are also chained by how many zeros start there.
class TokenHashChain {
 public:
  explicit TokenHashChain(const VornMemoryManager* memory)
      : values_(memory), slots_(memory), hash_heads_(memory), zero_run_heads_(memory) {}

  // Starts on another stream. `row_width` is that of its special distances, or 0.
  Status Reset(Span<const EntropyToken> tokens, uint32_t row_width, uint32_t min_length);

  // Calls visit(match) for the matches that are about as long as any nearer one, nearest first.
  // From one call to the next, `position` does not fall.
  template <typename Visitor>
  void ForEachMatch(uint32_t position, const Visitor& visit);

  // Prefers the smaller distance symbol. The length is 0 if there is no match.
  Lz77Match FindLongestMatch(uint32_t position);

 private:
  static constexpr uint32_t kMaxChainSteps = 256;
  static constexpr uint32_t kNoSlot = UINT32_MAX;

  // What is known of the latest position with these low bits. A link to the slot itself ends a
  // chain; a link may also have gone stale, which shows in the hash or zero run where it leads.
  struct Slot {
    uint32_t hash;
    uint32_t same_hash;
    uint32_t zero_run;
    uint32_t same_zero_run;
  };

  void Insert(uint32_t position);
  uint32_t MatchLength(uint32_t position, uint32_t distance) const;
  uint32_t DistanceSymbol(uint32_t distance) const;

  ManagedVector<uint32_t> values_;
  ManagedVector<Slot> slots_;
  ManagedVector<uint32_t> hash_heads_;
  ManagedVector<uint32_t> zero_run_heads_;
  // Distance and symbol, sorted.
  std::vector<std::pair<uint64_t, uint32_t>> special_distances_;
  uint32_t mask_ = 0;
  uint32_t min_length_ = 0;
  uint32_t num_inserted_ = 0;
  uint32_t zero_run_end_ = 0;  // The first value that is not zero, from the last inserted one on.
};

template <typename Visitor>
void TokenHashChain::ForEachMatch(uint32_t position, const Visitor& visit) {
  while (num_inserted_ <= position) Insert(num_inserted_++);
  const Slot& here = slots_[position & mask_];
  uint32_t candidate = here.same_hash;
  uint32_t previous_distance = 0;
  uint32_t longest = 0;
  for (uint32_t step = 0; step < kMaxChainSteps; ++step) {
    const uint32_t distance = (position - candidate) & mask_;
    if (distance <= previous_distance) return;
    previous_distance = distance;

    const uint32_t length = MatchLength(position, distance);
    if (length >= min_length_ && length + 2 >= longest) {
      visit(Lz77Match{length, DistanceSymbol(distance)});
      longest = std::max(longest, length);
    }

    // Only a run of the very same length can also match beyond its end.
    if (here.zero_run >= 3 && length > here.zero_run) {
      candidate = slots_[candidate].same_zero_run;
      if (slots_[candidate].zero_run != here.zero_run) return;
    } else {
      candidate = slots_[candidate].same_hash;
      if (slots_[candidate].hash != here.hash) return;
    }
  }
}

}  // namespace vorn
