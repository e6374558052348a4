/*
 * Links each position of a token stream to earlier ones that start alike, so that repeats are
 * found without a full search. Reset copies the values and empties both sets of chain heads,
 * Insert adds positions in rising order to a ring of slots, and ForEachMatch follows the links and
 * measures candidates with MatchLength.
 */
#include "vorn/entropy/encode/token_hash_chain.h"

#include "vorn/base/integer_math.h"
#include "vorn/base/simd.h"
#include "vorn/entropy/lz77_settings.h"
#include "vorn/entropy/special_distances.h"

namespace vorn {
namespace {

constexpr uint32_t kNumHashes = 1 << 15;

uint32_t HashAt(Span<const uint32_t> values, size_t i) {
  // The last two positions lack three values to hash and share chain 0; MatchLength compares the
  // values themselves, so this costs only time.
  if (i + 2 >= values.size()) return 0;
  return (values[i] ^ (values[i + 1] << 5) ^ (values[i + 2] << 10)) % kNumHashes;
}

}  // namespace

Status TokenHashChain::Reset(Span<const EntropyToken> tokens, uint32_t row_width,
                             uint32_t min_length) {
  VORN_TRY(values_.ResizeUninitialized(tokens.size()));
  for (size_t i = 0; i < tokens.size(); ++i) values_[i] = tokens[i].value;

  // Chains lead only to slots that have been inserted.
  const uint32_t window = 1u << CeilLog2(std::clamp<size_t>(tokens.size(), 1, kLz77WindowSize));
  VORN_TRY(slots_.ResizeUninitialized(window));
  hash_heads_.Clear();
  VORN_TRY(hash_heads_.Resize(kNumHashes, kNoSlot));
  zero_run_heads_.Clear();
  VORN_TRY(zero_run_heads_.Resize(window + 1, kNoSlot));

  special_distances_.clear();
  for (uint32_t symbol = 0; row_width > 0 && symbol < kNumSpecialDistances; ++symbol) {
    special_distances_.emplace_back(SpecialDistance(symbol, row_width), symbol);
  }
  // Pairs of equal distance end up ordered by symbol, so the search in DistanceSymbol finds the
  // smallest: at row width 1, distance 1 gives symbol 0.
  std::sort(special_distances_.begin(), special_distances_.end());

  mask_ = window - 1;
  min_length_ = min_length;
  num_inserted_ = 0;
  zero_run_end_ = 0;
  return Status::Ok();
}

void TokenHashChain::Insert(uint32_t position) {
  const uint32_t index = position & mask_;
  const auto link = [index](uint32_t& head) {
    const uint32_t previous = std::exchange(head, index);
    // The first slot of a chain links to itself; the distance then stops growing, which ends the
    // walk in ForEachMatch.
    return previous == kNoSlot ? index : previous;
  };
  // This end only moves forward, so a long run is scanned once, not again from each of its
  // positions.
  zero_run_end_ = std::max(zero_run_end_, position);
  while (zero_run_end_ < values_.size() && values_[zero_run_end_] == 0) ++zero_run_end_;

  Slot& slot = slots_[index];
  slot.hash = HashAt(values_, position);
  slot.same_hash = link(hash_heads_[slot.hash]);
  slot.zero_run = std::min(zero_run_end_ - position, mask_ + 1);
  slot.same_zero_run = link(zero_run_heads_[slot.zero_run]);
}

uint32_t TokenHashChain::MatchLength(uint32_t position, uint32_t distance) const {
  const uint32_t* const a = &values_[position];
  const uint32_t* const b = a - distance;
  const size_t limit = values_.size() - position;
  // Both places open with at least the shorter run of zeros, so with runs of 5 and 9 comparing
  // starts at index 5.
  size_t length =
      std::min(slots_[position & mask_].zero_run, slots_[(position - distance) & mask_].zero_run);
  for (; length + kLanes <= limit; length += kLanes) {
    const uint32_t differing = MaskBits(Load(a + length) != Load(b + length));
    if (differing != 0) return static_cast<uint32_t>(length) + CountTrailingZeros(differing);
  }
  while (length < limit && a[length] == b[length]) ++length;
  return static_cast<uint32_t>(length);
}

uint32_t TokenHashChain::DistanceSymbol(uint32_t distance) const {
  if (special_distances_.empty()) return distance - 1;
  // Within this bound lower_bound cannot return the end, so `found` may be dereferenced.
  if (distance <= special_distances_.back().first) {
    const auto found = std::lower_bound(special_distances_.begin(), special_distances_.end(),
                                        std::pair<uint64_t, uint32_t>(distance, 0));
    if (found->first == distance) return found->second;
  }
  return kNumSpecialDistances + distance - 1;
}

Lz77Match TokenHashChain::FindLongestMatch(uint32_t position) {
  Lz77Match best;
  ForEachMatch(position, [&best](Lz77Match match) {
    const bool is_cheaper =
        match.length == best.length && match.distance_symbol < best.distance_symbol;
    if (match.length > best.length || is_cheaper) best = match;
  });
  return best;
}

}  // namespace vorn
