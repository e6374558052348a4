/*
 * Turns the channels into palette indices by walking the pixels up to twice, each time through
 * WalkLikeDecoder, which rebuilds the decoded samples and hands predictions to a callback. The
 * first walk, for images that are deep enough, matches without explicit deltas and collects in
 * DeltaStatistics the differences that were served badly. The second matches against the deltas
 * chosen from these and the colours of flat areas, diffuses the error and writes the indices.
 */
#include "vorn/modular/encode/lossy_palette.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

#include "vorn/base/function_ref.h"
#include "vorn/base/integer_math.h"
#include "vorn/modular/encode/color_table.h"
#include "vorn/modular/encode/error_diffusion.h"
#include "vorn/modular/encode/palette_colors.h"
#include "vorn/modular/encode/palette_matcher.h"
#include "vorn/modular/weighted_predictor.h"

namespace vorn {
namespace {

// Shallower images get no explicit deltas.
constexpr int kMinAnalysisBitDepth = 8;
constexpr size_t kMaxDeltaEntries = 128;
constexpr double kMinDeltaWeight = 17;
// These two are for 8-bit samples.
constexpr int32_t kDeltaStep = 3;
constexpr float kMaxErrorLength = 38;
// Each pixel is matched twice, with these shares of its pending error.
constexpr float kDiffusionShares[] = {0.55f, 0.75f};

struct LossyInput {
  // This is 1 up to 8 bits and doubles with each further bit: 10 bits give 4, so a delta step of 3
  // becomes 12.
  int32_t DepthScale() const { return 1 << std::max(0, bit_depth - 8); }

  const VornMemoryManager* memory;
  Span<const ModularChannel> channels;
  int bit_depth;
  Predictor predictor;
  const WeightedPredictorParams& weighted_params;
};

// Picks the index of the pixel at (x, y), given the prediction of each of its channels.
using ChooseIndex = FunctionRef<ValueOrStatus<int32_t>(size_t, size_t, Span<const int64_t>)>;

// Visits the pixels in raster order, predicting each from the colours that were chosen before it,
// as the decoder will.
Status WalkLikeDecoder(const LossyInput& input, const PaletteMatcher& matcher, ChooseIndex choose) {
  const size_t width = input.channels[0].width;
  const size_t num_channels = input.channels.size();
  // The chosen samples go to an image of their own, because the callback may overwrite the input's
  // first channel with indices.
  VORN_TRY_ASSIGN(ModularImage decoded,
                  CreateModularImage(input.memory, width, input.channels[0].height, input.bit_depth,
                                     num_channels));
  std::vector<WeightedPredictorState> states(num_channels);
  for (WeightedPredictorState& state : states) {
    VORN_TRY_ASSIGN(state,
                    WeightedPredictorState::Create(input.memory, input.weighted_params, width));
  }

  std::vector<int64_t> prediction(num_channels);
  std::vector<WeightedRowPredictor> weighted;
  for (size_t y = 0; y < decoded.height; ++y) {
    weighted.clear();
    for (size_t k = 0; k < num_channels; ++k) {
      weighted.emplace_back(states[k], decoded.channels[k].plane, y);
    }
    for (size_t x = 0; x < width; ++x) {
      // One index sets all channels, so every prediction must be ready before the choice.
      for (size_t k = 0; k < num_channels; ++k) {
        const Neighbours at = NeighbourRows(decoded.channels[k].plane, width, y).At(x);
        prediction[k] = Predict(input.predictor, at, weighted[k].Predict(x, at).value);
      }
      VORN_TRY_ASSIGN(const int32_t index, choose(x, y, prediction));
      for (size_t k = 0; k < num_channels; ++k) {
        // Later predictions build on the chosen sample, not on the input's, which the decoder does
        // not have.
        const int32_t sample = matcher.Sample(index, k, prediction[k]);
        decoded.channels[k].Row(y)[x] = sample;
        weighted[k].Update(x, sample);
      }
    }
  }
  return Status::Ok();
}

// The differences between pixels and their predictions, rounded to multiples of a step and weighted
// by how badly a palette without explicit deltas serves those pixels.
class DeltaStatistics {
 public:
  explicit DeltaStatistics(const LossyInput& input)
      : step_(kDeltaStep * input.DepthScale()),
        num_pixels_(static_cast<double>(input.channels[0].NumSamples())),
        deltas_(input.memory, input.channels.size()),
        weights_(input.memory),
        steps_(input.channels.size()) {}

  // Rounds the difference to steps and adds to the weight of that delta. With a step of 3, a
  // difference of 4 becomes 1 step and one of 5 becomes 2. The fourth root damps high costs: 10000
  // adds 10, while 16 adds 2.
  Status Add(Span<const float> target, Span<const int64_t> prediction, float cost) {
    for (size_t k = 0; k < steps_.size(); ++k) {
      const double difference = std::trunc(double{target[k]} - static_cast<double>(prediction[k]));
      steps_[k] = SaturatingCast<int32_t>(std::round(difference / step_));
    }
    // Such pixels are near enough to their prediction to need no explicit delta.
    if (std::all_of(steps_.begin(), steps_.end(), [](int32_t n) { return n == 0; }))
      return Status::Ok();
    // The id indexes `weights_`, which has to grow before a new id is used.
    VORN_TRY_ASSIGN(const uint32_t id, deltas_.Add(steps_.data(), 1));
    VORN_TRY(weights_.Resize(deltas_.size()));
    // The zero delta has a negative penalty, which can leave the cost below zero.
    weights_[id] += std::sqrt(std::sqrt(std::max(0.0, double{cost})));
    return Status::Ok();
  }

  // The entries' components, side by side.
  ValueOrStatus<ManagedVector<int32_t>> SelectDeltaEntries() && {
    // This scales the weights in place, so a second call would scale them again; hence the method
    // consumes the object.
    FavourLargeDeltas();
    VORN_TRY_ASSIGN(auto order, ManagedVector<uint32_t>::Create(weights_.memory(), deltas_.size()));
    std::iota(order.begin(), order.end(), 0u);
    const Span<uint32_t> best(order.data(), std::min(order.size(), kMaxDeltaEntries));
    std::partial_sort(order.begin(), best.end(), order.end(), [&](uint32_t a, uint32_t b) {
      return weights_[a] != weights_[b] ? weights_[a] > weights_[b] : a < b;
    });

    ManagedVector<int32_t> entries(weights_.memory());
    for (const uint32_t id : best) {
      // The weights fall along this list, so the first one that is too small ends it.
      if (weights_[id] < kMinDeltaWeight) break;
      for (const int32_t steps : deltas_.Color(id))
        VORN_TRY(entries.PushBack(WrappingMul(steps, step_)));
    }
    return entries;
  }

 private:
  // Multiplies each weight by a measure of its delta's size, taken in steps, and divides by the
  // pixel count, so that one threshold serves images of different sizes and depths. One step in
  // the first of three channels costs 77.89 against black, which gives a factor of about 9.8
  // before the division.
  void FavourLargeDeltas() {
    const std::vector<float> black(steps_.size());
    std::vector<float> delta(steps_.size());
    for (size_t id = 0; id < deltas_.size(); ++id) {
      for (size_t k = 0; k < delta.size(); ++k) delta[k] = static_cast<float>(deltas_.Color(id)[k]);
      weights_[id] *= (std::sqrt(double{ColourCost(black, delta)}) + 1) / num_pixels_;
    }
  }

  int32_t step_;
  double num_pixels_;
  // In steps.
  ColorTable deltas_;
  ManagedVector<double> weights_;
  std::vector<int32_t> steps_;
};

// The matcher gets no explicit deltas and no error is diffused, so the cost of each match shows
// how much a delta of its own could help that pixel.
ValueOrStatus<ManagedVector<int32_t>> AnalyseDeltas(const LossyInput& input,
                                                    const PaletteColors& colors) {
  VORN_TRY_ASSIGN(const ModularChannel palette, colors.MakePaletteChannel());
  PaletteMatcher matcher(palette, 0, input.bit_depth);
  DeltaStatistics statistics(input);
  std::vector<float> target(input.channels.size());
  const auto choose = [&](size_t x, size_t y,
                          Span<const int64_t> prediction) -> ValueOrStatus<int32_t> {
    for (size_t k = 0; k < target.size(); ++k)
      target[k] = static_cast<float>(input.channels[k].Row(y)[x]);
    PaletteMatch match;
    matcher.Improve(target, prediction, &match);
    VORN_TRY(statistics.Add(target, prediction, match.cost));
    return match.index;
  };
  VORN_TRY(WalkLikeDecoder(input, matcher, choose));
  return std::move(statistics).SelectDeltaEntries();
}

// Shortens the vector but keeps its direction: 0, 30, 40 has length 50 and, with a limit of 38,
// becomes 0, 22.8, 30.4. A zero vector returns before the division.
void LimitLength(Span<float> vector, float max_length) {
  const float length =
      std::sqrt(std::inner_product(vector.begin(), vector.end(), vector.begin(), 0.0f));
  if (length <= max_length) return;
  for (float& component : vector) component *= max_length / length;
}

// `indices` may be the input's first channel. Returns whether any of them is a delta.
ValueOrStatus<bool> DiffuseIntoIndices(const LossyInput& input, PaletteMatcher& matcher,
                                       ModularChannel& indices) {
  // The indices can share the input's memory since each pixel is read before its index is written,
  // and is not read again.
  const size_t num_channels = input.channels.size();
  std::vector<ErrorDiffusion> diffusions(num_channels);
  for (ErrorDiffusion& diffusion : diffusions) {
    VORN_TRY_ASSIGN(diffusion, ErrorDiffusion::Create(input.memory, indices.width));
  }

  bool uses_deltas = false;
  std::vector<float> target(num_channels), error(num_channels);
  const auto choose = [&](size_t x, size_t y,
                          Span<const int64_t> prediction) -> ValueOrStatus<int32_t> {
    PaletteMatch match;
    // Both shares compete for one match: a sample of 100 with 20 pending is tried as 111 and as
    // 115.
    for (const float share : kDiffusionShares) {
      for (size_t k = 0; k < num_channels; ++k) {
        target[k] =
            static_cast<float>(input.channels[k].Row(y)[x]) + share * diffusions[k].Pending(x);
      }
      // If the second share does no better, `error` still belongs to the first.
      if (!matcher.Improve(target, prediction, &match)) continue;
      for (size_t k = 0; k < num_channels; ++k) {
        error[k] = target[k] - static_cast<float>(matcher.Sample(match.index, k, prediction[k]));
      }
    }
    LimitLength(error, kMaxErrorLength * static_cast<float>(input.DepthScale()));
    for (size_t k = 0; k < num_channels; ++k) {
      diffusions[k].Spread(x, error[k]);
      // The walk does not report the end of a row, so the last pixel moves the diffusion on.
      if (x + 1 == indices.width) diffusions[k].NextRow();
    }
    uses_deltas |= matcher.IsDelta(match.index);
    indices.Row(y)[x] = match.index;
    return match.index;
  };
  VORN_TRY(WalkLikeDecoder(input, matcher, choose));
  return uses_deltas;
}

}  // namespace

ValueOrStatus<std::optional<ModularChannel>> BuildLossyPalette(
    const VornMemoryManager* memory, int bit_depth, const WeightedPredictorParams& weighted_params,
    ModularTransform& transform, Span<ModularChannel> channels) {
  if (channels.size() < kImplicitPaletteComponents || bit_depth > kMaxImplicitPaletteBitDepth) {
    return std::nullopt;
  }
  const LossyInput input{memory, channels, bit_depth, transform.predictor, weighted_params};

  ManagedVector<int32_t> deltas;
  if (bit_depth >= kMinAnalysisBitDepth) {
    VORN_TRY_ASSIGN(std::optional<PaletteColors> all_colors,
                    PaletteColors::OfAllPixels(memory, channels, bit_depth, transform.num_colors));
    // There are more colours than allowed. Nothing has been written yet, so giving up leaves the
    // channels and the transform as they were.
    if (!all_colors) return std::nullopt;
    if (transform.ordered_palette) all_colors->SortByBrightness();
    VORN_TRY_ASSIGN(deltas, AnalyseDeltas(input, *all_colors));
  }

  // This has to read the channels before DiffuseIntoIndices overwrites the first one.
  VORN_TRY_ASSIGN(PaletteColors colors, PaletteColors::OfFlatAreas(memory, channels));
  if (transform.ordered_palette) colors.SortByBrightness();
  VORN_TRY_ASSIGN(ModularChannel palette, colors.MakePaletteChannel(deltas));
  // The components lie side by side, so 12 values over 3 channels are 4 deltas.
  transform.num_deltas = static_cast<uint32_t>(deltas.size() / channels.size());
  PaletteMatcher matcher(palette, transform.num_deltas, bit_depth);
  VORN_TRY_ASSIGN(const bool uses_deltas, DiffuseIntoIndices(input, matcher, channels[0]));
  // With no delta in use, no sample depends on the prediction.
  if (!uses_deltas) transform.predictor = Predictor::kZero;
  return palette;
}

}  // namespace vorn
