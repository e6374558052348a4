/*
 * Prices copies and plain symbols in bits, in two independent ways. TypicalCopyCost needs no input
 * but the copy itself: it splits length and distance into tokens, looks these up in fixed tables
 * and adds the extra bits. SymbolCostModel instead counts the symbols of given streams by context
 * and turns each share into a cost of its negative base-2 logarithm. Build fills the model
 * completely before handing it out.
 */
#include "vorn/entropy/encode/lz77_cost_model.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "vorn/base/fast_math.h"
#include "vorn/entropy/encode/token_counting.h"
#include "vorn/entropy/special_distances.h"

namespace vorn {
namespace {

// Typical bits of the tokens of a copy. The last entry of a table also serves all later tokens.
constexpr HybridUintParams kLengthSplit(1, 0, 0);
constexpr float kLengthTokenCosts[] = {2.797667f, 3.213178f, 2.570601f, 2.408392f, 2.829649f,
                                       3.392309f, 4.029267f, 4.415577f, 4.509357f, 9.214815f,
                                       10.02059f, 11.85867f, 12.45853f, 11.71311f, 12.562f,
                                       13.77548f, 13.17403f};

// Between these two tables lie the rest of the special distances, on a ramp.
constexpr HybridUintParams kDistanceSplit(7, 0, 0);
constexpr float kNearestDistanceCosts[] = {6.368283f, 5.680793f, 8.347404f, 7.641619f,
                                           6.914329f, 7.959808f, 8.700232f, 8.713785f};
constexpr float kPlainDistanceCosts[] = {16.97064f, 16.8536f,  17.26241f, 16.64466f, 17.14311f,
                                         16.91094f, 17.50568f, 17.2135f,  2.416231f, 3.494587f,
                                         3.52586f,  3.495981f, 3.098391f, 3.343455f, 3.588847f,
                                         4.146148f, 5.152949f, 7.433697f, 9.716311f};
constexpr float kRampStartCost = 8.7f;
constexpr float kRampEndCost = 12.7f;

template <size_t kSize>
float CappedLookup(const float (&table)[kSize], size_t index) {
  // Length token 20, for instance, reads entry 16, the last of its table, and costs 13.17403.
  return table[std::min(index, kSize - 1)];
}

float DistanceTokenCost(uint32_t token) {
  constexpr uint32_t kRampStart = std::size(kNearestDistanceCosts);
  if (token < kRampStart) return kNearestDistanceCosts[token];
  if (token >= kNumSpecialDistances) {
    return CappedLookup(kPlainDistanceCosts, token - kNumSpecialDistances);
  }
  // The ramp meets both ends: 8.7 bits at token 8, the first one past the nearest distances, and
  // 12.7 at the last special distance.
  constexpr float kSlope =
      (kRampEndCost - kRampStartCost) / (kNumSpecialDistances - 1 - kRampStart);
  return kRampStartCost + kSlope * static_cast<float>(token - kRampStart);
}

float LengthCost(uint32_t length_value) {
  const SplitValue split = kLengthSplit.Split(length_value);
  // The tables price the token alone, so extra bits are added here and in DistanceCost. A length
  // value of 0 is token 0 without extra bits and costs 2.797667.
  return CappedLookup(kLengthTokenCosts, split.token) + static_cast<float>(split.extra_bit_count);
}

float DistanceCost(uint32_t distance_symbol) {
  const SplitValue split = kDistanceSplit.Split(distance_symbol);
  return DistanceTokenCost(split.token) + static_cast<float>(split.extra_bit_count);
}

}  // namespace

float TypicalCopyCost(uint32_t length_value, uint32_t distance_symbol) {
  return LengthCost(length_value) + DistanceCost(distance_symbol);
}

ValueOrStatus<SymbolCostModel> SymbolCostModel::Build(const VornMemoryManager* memory,
                                                      size_t num_contexts,
                                                      Span<const TokenStream> streams,
                                                      const Lz77Settings& lz77, bool whole_bits) {
  // Counts with the same split that ValueCost applies later; with another one, the tokens looked
  // up would not be those counted.
  VORN_TRY_ASSIGN(const ManagedVector<SymbolHistogram> histograms,
                  CountContextHistograms(memory, num_contexts, streams, kValueSplit, lz77));
  SymbolCostModel model(memory);
  VORN_TRY(model.contexts_.Reserve(num_contexts));
  // A context's number is its index in contexts_, so histograms must be added in order.
  for (const SymbolHistogram& histogram : histograms) {
    VORN_TRY(model.AddContext(histogram, whole_bits));
  }
  return model;
}

Status SymbolCostModel::AddContext(const SymbolHistogram& histogram, bool whole_bits) {
  // Where symbols are cheaper than this, making room for a length symbol costs the difference.
  constexpr float kFreeEscapeBits = 6;

  const Span<const uint32_t> counts = histogram.Counts();
  // The small term avoids a division by zero for a context without symbols, which ends up with the
  // full 6 bits of escape cost.
  const float inverse_total = 1.0f / (static_cast<float>(histogram.total()) + 1e-8f);
  const auto first = static_cast<uint32_t>(costs_.size());
  float total_cost = 0;
  for (const uint32_t count : counts) {
    float cost = count == 0 ? kUnseenSymbolCost : 0;
    // A symbol alone in its context costs nothing. With counts of 3 and 1, the costs are about
    // 0.415 and 2 bits.
    if (count != 0 && count != histogram.total()) {
      cost = -FastLog2(static_cast<float>(count) * inverse_total);
      if (whole_bits) cost = std::ceil(cost);
    }
    // Unseen symbols add nothing here, since their count is 0.
    total_cost += cost * static_cast<float>(count);
    VORN_TRY(costs_.PushBack(cost));
  }
  const auto size = static_cast<uint32_t>(counts.size());
  alphabet_size_ = std::max(alphabet_size_, size);
  // For those counts of 3 and 1, the average is about 3.245 / 4 = 0.81 bits, which leaves an
  // escape cost of about 5.19. Where symbols average 6 bits or more, it is 0.
  return contexts_.PushBack(
      {first, size, std::max(0.0f, kFreeEscapeBits - total_cost * inverse_total)});
}

}  // namespace vorn
