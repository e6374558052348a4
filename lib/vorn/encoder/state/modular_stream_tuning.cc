/*
 * Searches for cheaper ways to code one Modular image: palettes, a reversible colour transform and
 * a set of weighted predictor parameters. The first two change the image in place, while the last
 * only records its choice in the options. The transform and parameter searches try candidates in
 * turn and keep the one with the lowest estimated cost. Slower tiers try more candidates.
 */
#include "vorn/encoder/state/modular_stream_tuning.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "vorn/base/span.h"
#include "vorn/modular/decode/inverse_transforms.h"
#include "vorn/modular/encode/cost_estimate.h"
#include "vorn/modular/encode/forward_transforms.h"
#include "vorn/modular/encode/palette_search.h"
#include "vorn/modular/encode/weighted_parameter_sets.h"

namespace vorn {
namespace {

// Also sets the length of kRctCountByTier, which needs an entry for each tier up to this one.
constexpr SpeedTier kFastestSearchingTier = SpeedTierOfEffort(5);

// The most often useful first.
constexpr uint32_t kLikelyRcts[] = {6, 5, 10, 26, 40, 12, 19, 8, 4, 9, 15, 16, 17, 32, 33, 2, 1, 3};
// How many leading entries of kLikelyRcts a tier tries: tiers 0 and 1 try all 18, tier 5 just 6, 5
// and 10.
constexpr size_t kRctCountByTier[kFastestSearchingTier + 1] = {18, 18, 8, 6, 4, 3};

// An `rct` of -1 means that none was requested. Any other value, or an earlier colour transform or
// squeeze, leaves nothing to search.
bool SearchesRct(const EncodingParams& params) {
  return params.IsLosslessModular() && params.color_transform == ColorTransform::kNone &&
         params.rct == -1 && params.squeeze == Override::kOff &&
         params.speed_tier <= kFastestSearchingTier;
}

}  // namespace

Status TryGroupPalettes(const EncodingParams& params, ModularImage& image) {
  if (params.distance != 0.0f || params.lossy_palette ||
      params.speed_tier > kFastestSearchingTier) {
    return Status::Ok();
  }
  // Squeezed streams that must decode fast get a percentage of 0 in place of the configured one.
  const bool must_decode_fast = params.squeeze == Override::kOn && params.decoding_speed_tier != 0;
  const PaletteSearchOptions options{params.speed_tier, params.palette_colors, false,
                                     must_decode_fast ? 0.0f : params.group_palette_percent};
  return TryGlobalPalettes(image, options, nullptr, RunnerHandle());
}

Status ApplyBestRct(const EncodingParams& params, ModularImage& image, RunnerHandle runner) {
  const uint32_t first_channel = static_cast<uint32_t>(image.num_meta_channels);
  // The transform needs three channels behind the meta channels.
  if (!SearchesRct(params) || image.channels.size() < first_channel + 3) return Status::Ok();

  const WeightedPredictorParams unused;
  const auto apply = [&](uint32_t type) {
    return ApplyTransform(image, ModularTransform::Rct(first_channel, type), unused, runner);
  };
  // Type 0 is not among the candidates; it stays chosen only if no estimate is below infinity.
  uint32_t best_type = 0;
  float best_cost = std::numeric_limits<float>::infinity();
  const size_t count = kRctCountByTier[std::max(params.speed_tier, 0)];
  for (const uint32_t type : Span<const uint32_t>(kLikelyRcts).first(count)) {
    VORN_TRY_ASSIGN(const bool applied, apply(type));
    // The three channels differ in size.
    if (!applied) return Status::Ok();
    const float cost = EstimateModularCost(image);
    if (cost < best_cost) {
      best_cost = cost;
      best_type = type;
    }
    // Each candidate must start from the original samples, so the last one is undone too.
    VORN_TRY(RevertLastTransform(image, unused, runner));
  }
  // The winner was reverted in the loop and has to be applied again.
  return apply(best_type).status();
}

Status ChooseWeightedParameterSet(const EncodingParams& params, const ModularImage& image,
                                  ModularEncodeOptions& options) {
  // Streams that may also use other predictors are always written with the default set.
  if (params.speed_tier > SpeedTierOfEffort(8) || options.predictor != Predictor::kWeighted)
    return Status::Ok();

  // Effort 8 compares just sets 0 and 1. On a tie the lower number stays, as the cost must be
  // strictly less to replace it.
  const int32_t count = params.speed_tier == SpeedTierOfEffort(8) ? 2 : kNumWeightedParameterSets;
  float best_cost = std::numeric_limits<float>::infinity();
  for (int32_t set = 0; set < count; ++set) {
    VORN_TRY_ASSIGN(const float cost,
                    EstimateWeightedPredictorCost(image, WeightedParameterSet(set)));
    if (cost < best_cost) {
      best_cost = cost;
      options.wp_parameter_set = set;
    }
  }
  return Status::Ok();
}

}  // namespace vorn
