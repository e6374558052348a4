#include "vorn/entropy/encode/ans_distribution.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "vorn/base/fast_math.h"
#include "vorn/entropy/ans_histogram_syntax.h"

namespace vorn {
namespace {

// The spacing of the counts near `count` that `shift` can express.
uint32_t CountIncrement(uint32_t count, uint32_t shift) {
  const uint32_t log_count = BitWidth(count);
  return 1u << (log_count - 1 - CountMantissaBits(log_count, shift));
}

// The expressible count at or below `scaled`, or the next one if that is nearer to `wanted`.
uint32_t RoundCount(float scaled, int32_t wanted, uint32_t shift) {
  uint32_t count = std::clamp(static_cast<uint32_t>(scaled), 1u, kAnsTotal - 1);
  const uint32_t increment = CountIncrement(count, shift);
  count &= ~(increment - 1);
  const bool is_nearer = wanted >= static_cast<int32_t>(count + (increment + 1) / 2);
  return is_nearer && count + increment < kAnsTotal ? count + increment : count;
}

// Rounds `targets`, which add up to kAnsTotal, to the precision of the distribution's shift; the
// omitted position takes what is left. With `carry_error`, each count makes up for the rounding of
// those before it. Returns false if nothing is left.
bool RoundTargets(Span<const float> targets, bool carry_error, AnsDistribution* distribution) {
  std::vector<uint32_t>& counts = distribution->counts;
  int32_t sum = 0;
  float target_sum = 0;
  for (size_t i = 0; i < targets.size(); ++i) {
    counts[i] = targets[i] > 0 && targets[i] < 1;
    if (counts[i] == 0) continue;
    ++sum;
    target_sum += targets[i];
  }
  // The other symbols pay for raising the rarest to 1.
  const float ratio = static_cast<float>(kAnsTotal - sum) / (kAnsTotal - target_sum);

  uint32_t largest_log_count = 0;
  for (uint32_t i = 0; i < targets.size(); ++i) {
    if (targets[i] < 1) continue;
    target_sum += targets[i];
    const int32_t wanted =
        carry_error ? static_cast<int32_t>(target_sum) - sum : static_cast<int32_t>(targets[i]);
    counts[i] = RoundCount(targets[i] * ratio, wanted, distribution->shift);
    sum += static_cast<int32_t>(counts[i]);
    if (BitWidth(counts[i]) > largest_log_count) {
      largest_log_count = BitWidth(counts[i]);
      distribution->omitted_position = i;
    }
  }

  uint32_t& omitted = counts[distribution->omitted_position];
  const uint32_t others = static_cast<uint32_t>(sum) - omitted;
  omitted = kAnsTotal - others;
  return others < kAnsTotal;
}

// Rounding each count by itself fits best, but may leave nothing for the omitted one.
bool NormalizeAnsCounts(Span<const float> targets, AnsDistribution* distribution) {
  return RoundTargets(targets, /*carry_error=*/false, distribution) ||
         RoundTargets(targets, /*carry_error=*/true, distribution);
}

float SymbolBits(Span<const uint32_t> counts, const AnsDistribution& distribution) {
  float bits = 0;
  for (size_t i = 0; i < counts.size(); i += kLanes) {
    std::array<int32_t, kLanes> occurrences{};
    std::array<int32_t, kLanes> slots{};
    const size_t lanes = std::min(kLanes, counts.size() - i);
    std::copy_n(&counts[i], lanes, occurrences.begin());
    std::copy_n(&distribution.counts[i], lanes, slots.begin());
    const Float4 bits_each = float{kAnsLogTotal} - FastLog2x4(ToFloat(Load(slots.data())));
    bits += SumLanes(ToFloat(Load(occurrences.data())) * AtLeast(bits_each, 0.0f));
  }
  return bits;
}

float DescriptionBits(const AnsDistribution& distribution) {
  BitSink counter;
  WriteAnsCounts(distribution, counter);
  return static_cast<float>(counter.count());
}

AnsChoice FlatChoice(size_t alphabet_size, uint32_t total) {
  constexpr float kFlatDescriptionBits = 14;
  AnsChoice flat{{std::vector<uint32_t>(alphabet_size), /*is_flat=*/true}, kFlatDescriptionBits};
  FillUniformHistogram(flat.distribution.counts);
  flat.cost +=
      std::max(0.0f, FastLog2(static_cast<float>(alphabet_size))) * static_cast<float>(total);
  return flat;
}

uint32_t ShiftStep(AnsShiftSearch search) {
  return search == AnsShiftSearch::kAllShifts ? 1 : search == AnsShiftSearch::kEvenShifts ? 2 : 6;
}

void WriteOneOrTwoSymbols(Span<const uint32_t> counts, BitSink& sink) {
  const auto is_used = [](uint32_t count) { return count != 0; };
  const auto first =
      static_cast<uint32_t>(std::find_if(counts.begin(), counts.end(), is_used) - counts.begin());
  const auto last = static_cast<uint32_t>(counts.size() - 1);
  sink.Write(1, first != last);
  sink.WriteVarLenU8(first);
  if (first == last) return;
  sink.WriteVarLenU8(last);
  sink.Write(kAnsLogTotal, counts[first]);
}

void WriteShift(uint32_t shift, BitSink& sink) {
  const uint32_t bits = FloorLog2(shift + 1);
  sink.Write(bits, LowBitsMask(bits));
  if (bits != kMaxShiftPrefixLength) sink.Write(1, 0);
  sink.Write(bits, (shift + 1) & LowBitsMask(bits));
}

// The reader takes the first of the largest log counts for the omitted one, and ignores its value.
// This is the smallest that will do.
uint32_t LogCountOfOmitted(const AnsDistribution& distribution) {
  uint32_t log_count = 0;
  for (size_t i = 0; i < distribution.counts.size(); ++i) {
    if (i == distribution.omitted_position || distribution.counts[i] == 0) continue;
    const uint32_t to_beat = BitWidth(distribution.counts[i]);
    log_count = std::max(log_count, to_beat + (i < distribution.omitted_position));
  }
  return log_count;
}

// Calls on_count(position) for each count that is spelled out, and on_run(length) for each run that
// repeats the count before it. Runs keep clear of the omitted position, the one after it and the
// last, and are never closer than two spelled-out counts.
template <typename OnCount, typename OnRun>
void ForEachCountOrRun(const AnsDistribution& distribution, const OnCount& on_count,
                       const OnRun& on_run) {
  const std::vector<uint32_t>& counts = distribution.counts;
  const auto may_be_in_run = [&](size_t i) {
    return i + 1 < counts.size() && i != distribution.omitted_position &&
           i != distribution.omitted_position + 1;
  };
  for (size_t start = 0; start < counts.size();) {
    size_t end = std::max<size_t>(start, 1);
    while (may_be_in_run(end) && counts[end] == counts[start]) ++end;

    size_t next = start;
    if (end - start > kMinCountRun) {
      on_count(start);
      on_run(static_cast<uint32_t>(end - start - 1));
      next = end;
    }
    for (; next <= end; ++next) on_count(next);
    start = end + 1;
  }
}

void WriteGeneralCounts(const AnsDistribution& distribution, BitSink& sink) {
  const std::vector<uint32_t>& counts = distribution.counts;
  WriteShift(distribution.shift, sink);
  sink.WriteVarLenU8(static_cast<uint32_t>(counts.size()) - kMinGeneralHistogramLength);

  const auto write_code = [&](uint32_t code) {
    sink.Write(kLogCountCodes[code].length, kLogCountCodes[code].bits);
  };
  const auto write_log_count = [&](size_t i) {
    const bool is_omitted = i == distribution.omitted_position;
    write_code(is_omitted ? LogCountOfOmitted(distribution) : BitWidth(counts[i]));
  };
  const auto write_run = [&](uint32_t length) {
    write_code(kCountRunCode);
    sink.WriteVarLenU8(length - kMinCountRun);
  };
  ForEachCountOrRun(distribution, write_log_count, write_run);

  const auto write_mantissa = [&](size_t i) {
    if (counts[i] == 0 || i == distribution.omitted_position) return;
    VORN_ASSERT(counts[i] % CountIncrement(counts[i], distribution.shift) == 0);
    const uint32_t log_count = BitWidth(counts[i]);
    const uint32_t bits = CountMantissaBits(log_count, distribution.shift);
    sink.Write(bits, (counts[i] >> (log_count - 1 - bits)) - (1u << bits));
  };
  ForEachCountOrRun(distribution, write_mantissa, [](uint32_t) {});
}

}  // namespace

AnsChoice ChooseAnsShift(Span<const uint32_t> counts, AnsShiftSearch search) {
  VORN_ASSERT(counts.size() <= kAnsMaxAlphabetSize);
  const uint32_t total = std::accumulate(counts.begin(), counts.end(), 0u);
  AnsDistribution candidate{std::vector<uint32_t>(counts.size())};
  if (counts.back() == total) {
    candidate.counts.back() = kAnsTotal;
    return {candidate, DescriptionBits(candidate)};
  }

  std::array<float, kAnsMaxAlphabetSize> storage;
  const Span<float> targets(storage.data(), counts.size());
  for (size_t i = 0; i < counts.size(); ++i) {
    targets[i] = static_cast<float>(counts[i]) * kAnsTotal / static_cast<float>(total);
  }

  // The flat form suits any counts, so a shift that does not is simply passed over.
  AnsChoice best = FlatChoice(counts.size(), total);
  for (; candidate.shift <= kAnsLogTotal; candidate.shift += ShiftStep(search)) {
    if (!NormalizeAnsCounts(targets, &candidate)) continue;
    const float cost = DescriptionBits(candidate) + SymbolBits(counts, candidate);
    if (cost < best.cost) {
      best.distribution = candidate;
      best.cost = cost;
    }
  }
  return best;
}

float AnsHistogramCost(Span<const uint32_t> counts) {
  if (counts.size() > kAnsMaxAlphabetSize) return kUncodableCost;
  return ChooseAnsShift(counts, AnsShiftSearch::kThreeShifts).cost;
}

void WriteAnsCounts(const AnsDistribution& distribution, BitSink& sink) {
  const std::vector<uint32_t>& counts = distribution.counts;
  const size_t num_used = counts.size() - std::count(counts.begin(), counts.end(), 0u);
  const bool is_small = !distribution.is_flat && num_used <= 2;
  sink.Write(1, is_small);
  if (is_small) return WriteOneOrTwoSymbols(counts, sink);
  sink.Write(1, distribution.is_flat);
  if (distribution.is_flat) return sink.WriteVarLenU8(static_cast<uint32_t>(counts.size() - 1));
  WriteGeneralCounts(distribution, sink);
}

}  // namespace vorn
