/*
 * Translates the encoder's effort settings into search options. `ChooseSearches` decides by speed
 * tier, where a higher tier searches less, and `FavorDecodingSpeed` then overrides part of that,
 * so it has to run second. Options that neither function sets keep their defaults, which are the
 * thorough ones for clustering, hybrid integers and ANS shifts.
 */
#include "vorn/entropy/encode/entropy_coder_options.h"

namespace vorn {
namespace {

void ChooseSearches(const EntropyEffort& effort, EntropyCoderOptions* options) {
  const SpeedTier tier = effort.speed_tier;
  if (tier < 3) {
    options->lz77_method = tier == 2 ? Lz77Method::kGreedy : Lz77Method::kOptimal;
    return;
  }
  options->clustering_mode = ClusteringMode::kFarthestFirst;
  options->ans_shift_search = tier < 9 ? AnsShiftSearch::kEvenShifts : AnsShiftSearch::kThreeShifts;
  options->lz77_method = Lz77Method::kNone;
  // Tiers 3 to 6 then get greedy matching, and from 7 on only runs.
  if (effort.modular_mode && effort.decoding_speed_tier >= 3) {
    options->lz77_method = tier <= 6 ? Lz77Method::kGreedy : Lz77Method::kRuns;
  }
  const bool search_splits = effort.extra_lf_precision || (effort.modular_mode && tier <= 5);
  options->hybrid_uint_mode =
      search_splits ? HybridUintMode::kShortSearch : HybridUintMode::kFixed420;
}

// Replaces even a choice of no LZ77 when Squeeze is progressive: tiers 0 and 1 become optimal, 2
// to 5 greedy, and the rest runs.
void FavorDecodingSpeed(const EntropyEffort& effort, EntropyCoderOptions* options) {
  constexpr uint32_t kMaxQuickToDecodeHistograms = 12;
  options->max_histograms = kMaxQuickToDecodeHistograms;
  if (!effort.squeeze_progressive) return;
  options->lz77_method = effort.speed_tier < 2   ? Lz77Method::kOptimal
                         : effort.speed_tier > 5 ? Lz77Method::kRuns
                                                 : Lz77Method::kGreedy;
  if (effort.decoding_speed_tier >= 2) {
    options->force_prefix_codes = true;
    options->hybrid_uint_mode = HybridUintMode::kFixed000;
  }
}

}  // namespace

EntropyCoderOptions InitEntropyCoderOptions(const EntropyEffort& effort) {
  EntropyCoderOptions options;
  options.streaming = effort.streaming;
  ChooseSearches(effort, &options);
  if (effort.decoding_speed_tier != 0) FavorDecodingSpeed(effort, &options);
  return options;
}

EntropyCoderOptions NoLz77EntropyOptions() {
  EntropyCoderOptions options;
  // Everything else stays at the defaults, so these streams get the full searches whatever the
  // effort.
  options.lz77_method = Lz77Method::kNone;
  return options;
}

}  // namespace vorn
