/*
 * Turns a frame's settings into coding options for its Modular streams. ChooseModularOptions runs
 * first: it settles squeezing and fills `params.modular` with the properties, predictor and split
 * threshold. The functions for global, LF and AC metadata streams then copy `params.modular` and
 * replace the tree kind, tree mode or predictor where the kind of stream calls for it. A higher
 * speed tier means less work, so comparisons with SpeedTierOfEffort run opposite to effort: a
 * greater tier is a lower effort.
 */
#include "vorn/encoder/state/modular_stream_options.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "vorn/modular/ma_tree.h"

namespace vorn {
namespace {

// Each tier narrows the prediction further: weighted only, then gradient only, then a gradient
// without tree samples, then no prediction at all. Tier 0 returns at once, so the squeeze branch
// at the end applies from tier 1 on.
void FavorDecodingSpeed(const EncodingParams& params, ModularEncodeOptions& options) {
  switch (params.decoding_speed_tier) {
    case 0:
      return;
    case 1:
      options.tree_mode = ModularTreeMode::kWeightedOnly;
      break;
    case 2:
      options.predictor = Predictor::kGradient;
      options.tree_mode = ModularTreeMode::kGradientOnly;
      break;
    default:
      options.predictor = params.decoding_speed_tier == 3 ? Predictor::kGradient : Predictor::kZero;
      options.tree_sample_fraction = 0.0f;
      break;
  }
  if (params.squeeze != Override::kOff) {
    options.tree_sample_fraction = 0.0f;
    options.tree_kind = ModularTreeKind::kZeroLeaf;
  }
}

// The most useful first.
std::vector<int32_t> RankProperties(const EncodingParams& params, size_t num_streams) {
  using namespace property;
  // That of a frame of up to eight groups.
  constexpr size_t kFewStreams = 29;

  // The order matters because ChooseProperties cuts the list from the back. With three slots,
  // squeezed images keep the channel, the stream and kAbsNorth; others keep kWeightedError in
  // place of the last.
  std::vector<int32_t> ranked = {kChannel};
  // All three conditions must hold. Leaving the stream out then frees a slot for the next property
  // in the ranking.
  const bool stream_tells_little = num_streams <= kFewStreams &&
                                   params.speed_tier >= SpeedTierOfEffort(8) &&
                                   params.ModularPartIsLossless();
  const bool squeezed = params.squeeze == Override::kOn;
  if (squeezed || !stream_tells_little) ranked.push_back(kStream);

  const auto magnitudes = {kAbsNorth, kAbsWest, kNorth, kWest, kWestMinusItsGradient};
  if (squeezed) ranked.insert(ranked.end(), magnitudes);
  ranked.insert(ranked.end(),
                {kWeightedError, kGradient, kWestMinusNorthWest, kNorthWestMinusNorth,
                 kNorthMinusNorthEast, kNorthMinusNorthNorth, kWestMinusWestWest, kY, kX});
  if (!squeezed) ranked.insert(ranked.end(), magnitudes);
  return ranked;
}

void ChooseProperties(const EncodingParams& params, size_t num_streams,
                      ModularEncodeOptions& options) {
  struct Effort {
    size_t num_properties;
    int32_t max_property_values;
  };
  // Indexed by speed tier. Tiers beyond the last row use that row, so tier 8 also gets 3
  // properties of 16 values.
  constexpr Effort kByTier[] = {{16, 256}, {16, 256}, {10, 96}, {7, 48}, {5, 32}, {4, 24}, {3, 16}};
  const Effort& effort =
      kByTier[std::min(static_cast<size_t>(params.speed_tier), std::size(kByTier) - 1)];

  options.properties = RankProperties(params, num_streams);
  // The minimum matters: the list can hold fewer entries than the tier allows, and resize would
  // then pad it with zeros, which are property numbers too.
  options.properties.resize(std::min(options.properties.size(), effort.num_properties));
  options.max_property_values = effort.max_property_values;
}

// Must run after ChooseProperties, which replaces the list. What is appended here comes on top of
// the tier's limit.
void AddPreviousChannelProperties(const EncodingParams& params, size_t num_extra_channels,
                                  ModularEncodeOptions& options) {
  const int32_t num_channels =
      static_cast<int32_t>(num_extra_channels) + (params.modular_mode ? 3 : 0);
  // A channel can refer to no more channels than come before it. Modular mode with one extra
  // channel has 4 channels, so a request for 11 becomes 3. With no channels at all the outer
  // maximum turns -1 into 0.
  const int32_t count =
      std::max(std::min(options.previous_channel_properties, num_channels - 1), 0);
  options.previous_channel_properties = count;
  for (int32_t i = 0; i < count * property::kPerReference; ++i) {
    // Tiers slower than effort 8 take every property of each reference; the others take just its
    // residual.
    if (params.speed_tier < SpeedTierOfEffort(8) ||
        i % property::kPerReference == property::kReferenceResidual) {
      options.properties.push_back(property::kFirstReference + i);
    }
  }
}

// A quantised channel needs predictions that are multiples of its step too.
bool LeavesTheQuantizationGrid(Predictor predictor) {
  // Averages divide: with a step of 10, neighbours of 10 and 20 predict 15, which is no multiple
  // of 10 and would leave residuals off the grid.
  return predictor == Predictor::kAverageWestNorth || predictor == Predictor::kWeighted ||
         (predictor >= Predictor::kAverageWestNorthWest && predictor <= Predictor::kAverageAll);
}

// Relies on `squeeze` being settled. For lossless Modular, the answers at efforts 3 and 2 match
// the fixed trees that GlobalStreamOptions sets there.
Predictor AutomaticPredictor(const EncodingParams& params) {
  if (params.squeeze == Override::kOn) return Predictor::kZero;
  if (!params.IsLosslessModular() || params.speed_tier >= SpeedTierOfEffort(2))
    return Predictor::kGradient;
  if (params.speed_tier == SpeedTierOfEffort(3)) return Predictor::kWeighted;
  return params.speed_tier >= SpeedTierOfEffort(9) ? Predictor::kWeightedOrGradient
                                                   : Predictor::kAny;
}

// A lossless part gets the predictor that was asked for. A lossy one gets it only if it keeps to
// the multiples of the step, and otherwise a replacement.
Predictor ChoosePredictor(const EncodingParams& params, Predictor requested) {
  if (params.lossy_palette) return Predictor::kZero;
  if (requested == Predictor::kAutomatic) return AutomaticPredictor(params);
  if (params.ModularPartIsLossless()) return requested;
  if (LeavesTheQuantizationGrid(requested)) return AutomaticPredictor(params);
  // From kWeightedOrGradient on, the values leave the choice among predictors open, which could
  // bring in one that leaves the grid.
  return requested >= Predictor::kWeightedOrGradient ? Predictor::kZero : requested;
}

}  // namespace

// The order of steps counts. FavorDecodingSpeed may set the predictor that ChoosePredictor later
// examines, and `squeeze` must be settled before the properties and the predictor are chosen, as
// both depend on it.
void ChooseModularOptions(EncodingParams& params, size_t num_extra_channels, size_t num_streams) {
  ModularEncodeOptions& options = params.modular;
  const bool lossless = params.ModularPartIsLossless();
  if (lossless) FavorDecodingSpeed(params, options);
  params.squeeze = ApplyOverride(params.squeeze, !lossless) ? Override::kOn : Override::kOff;

  // Each tier adds 14, so tier 3 asks for 124; faster tiers split their trees less readily.
  options.split_threshold = static_cast<float>(82 + 14 * params.speed_tier);
  ChooseProperties(params, num_streams, options);
  AddPreviousChannelProperties(params, num_extra_channels, options);
  options.predictor = ChoosePredictor(params, options.predictor);
  if (!params.modular_mode) options.tie_tolerance = 1.0f;
}

// Tests `squeeze` against kOff, so an undecided setting would count as squeezing; it has to be
// settled beforehand.
EntropyCoderOptions ModularEntropyOptions(const EncodingParams& params, bool extra_lf_precision,
                                          bool streaming) {
  EntropyEffort effort;
  effort.speed_tier = params.speed_tier;
  effort.decoding_speed_tier = params.decoding_speed_tier;
  effort.modular_mode = params.modular_mode;
  effort.squeeze_progressive = params.squeeze != Override::kOff;
  effort.extra_lf_precision = extra_lf_precision;
  effort.streaming = streaming;
  return InitEntropyCoderOptions(effort);
}

// Efforts 3 and 2 swap the tree kind for a fixed one. Other efforts keep what ChooseModularOptions
// left.
ModularEncodeOptions GlobalStreamOptions(const EncodingParams& params, size_t group_dim,
                                         bool streaming) {
  ModularEncodeOptions options = params.modular;
  options.max_channel_size = group_dim;
  if (params.speed_tier == SpeedTierOfEffort(3))
    options.tree_kind = ModularTreeKind::kWeightedFixed;
  if (params.speed_tier == SpeedTierOfEffort(2))
    options.tree_kind = ModularTreeKind::kGradientFixed;
  options.entropy = ModularEntropyOptions(params, /*extra_lf_precision=*/false, streaming);
  return options;
}

// StoreVarDctDcGroup reads the tree kind back to choose its rounding. With extra precision, values
// are rounded towards one predictor, so the weighted one set here is kept even at efforts where a
// learned tree could try others.
ModularEncodeOptions LfStreamOptions(const EncodingParams& params, bool extra_precision) {
  ModularEncodeOptions options = params.modular;
  options.tree_mode = ModularTreeMode::kWeightedOnly;
  options.predictor = Predictor::kWeighted;
  if (params.speed_tier > SpeedTierOfEffort(8)) {
    options.tree_kind = ModularTreeKind::kWeightedFixed;
  } else if (!extra_precision) {
    // Values that were not rounded towards one predictor may suit any.
    options.tree_mode = ModularTreeMode::kUnrestricted;
    options.predictor =
        params.speed_tier < SpeedTierOfEffort(8) ? Predictor::kAny : Predictor::kWeightedOrGradient;
    options.tree_kind = ModularTreeKind::kLearned;
  }
  // Comes last to override the choices above: any decoding speed tier other than 0 gets the fixed
  // gradient tree.
  if (params.decoding_speed_tier != 0) options.tree_kind = ModularTreeKind::kGradientFixed;
  return options;
}

// The tests on the tier go from fast to slow, since a tier beyond effort 4 is also beyond effort
// 8. Without JPEG data, effort 3 takes the left leaf and effort 6 the fixed tree, while effort 8
// without `jpeg_chroma_from_luma` keeps the kind from the settings.
ModularEncodeOptions AcMetadataStreamOptions(const EncodingParams& params, bool is_jpeg) {
  ModularEncodeOptions options = params.modular;
  if (options.predictor != Predictor::kWeighted) options.tree_mode = ModularTreeMode::kNoWeighted;
  if (params.speed_tier <= SpeedTierOfEffort(8) && params.jpeg_chroma_from_luma) {
    options.tree_kind = ModularTreeKind::kLearned;
  } else if (is_jpeg) {
    options.tree_kind = ModularTreeKind::kMetadataZeroLeaf;
  } else if (params.speed_tier > SpeedTierOfEffort(4)) {
    options.tree_kind = ModularTreeKind::kMetadataLeftLeaf;
  } else if (params.speed_tier > SpeedTierOfEffort(8)) {
    options.tree_kind = ModularTreeKind::kMetadataFixed;
  }
  return options;
}

}  // namespace vorn
