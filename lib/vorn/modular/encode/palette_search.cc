/*
 * Tries palettes on an image and keeps those that TryTransform accepts. TryGlobalPalettes first
 * offers one palette over several channels, then one for each remaining channel. Both steps go
 * through Try and share `cost_`, the figure a trial is measured against. A kept colour palette
 * clears it, since it described the image before the change, and the channel step estimates it
 * anew at the slower tiers. The colour step must therefore come first.
 */
#include "vorn/modular/encode/palette_search.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "vorn/base/integer_math.h"
#include "vorn/modular/encode/cost_estimate.h"
#include "vorn/modular/encode/forward_palette.h"
#include "vorn/modular/encode/forward_transforms.h"

namespace vorn {
namespace {

// Faster tiers guess the image's cost from its size.
constexpr SpeedTier kFastestCostEstimateTier = 3;
constexpr double kGuessedCompressionRatio = 0.2;

// The header must keep room for an RCT and a Squeeze.
constexpr size_t kMaxPalettes = ModularGroupHeader::kMaxTransforms - 2;

class PaletteSearch {
 public:
  PaletteSearch(ModularImage& image, const PaletteSearchOptions& options, RunnerHandle runner)
      : image_(image),
        options_(options),
        runner_(runner),
        area_(static_cast<double>(image.channels[0].NumSamples())) {}

  // Over all channels or, failing that, all but the last, which is presumably alpha.
  ValueOrStatus<bool> TryColorPalette() {
    const size_t count = NumCodedChannels();
    if ((options_.palette_colors == 0 && !options_.lossy_palette) || count < 2) return false;
    // At the faster tiers, three 8-bit channels of 65536 samples are put at 8 * 0.2 * 3 * 65536,
    // or about 314573 bits. TryColors reads `cost_` unchecked, so it has to be set before the
    // first attempt.
    cost_ = options_.speed_tier > kFastestCostEstimateTier
                ? static_cast<float>(image_.bit_depth * kGuessedCompressionRatio *
                                     static_cast<double>(count) * area_)
                : EstimateModularCost(image_);
    // With four channels and lossy palettes on, the attempt over all four is still lossless, and
    // only the one over the first three may be lossy.
    VORN_TRY_ASSIGN(const bool kept, TryColors(count, options_.lossy_palette && count == 3));
    if (kept || count < 4) return kept;
    return TryColors(count - 1, options_.lossy_palette);
  }

  // `first` does not count the meta channels.
  Status TryChannelPalettes(size_t first, SampleBounds& bounds) {
    // One channel that keeps no palette brings the old bit count back, and the maximum below then
    // never falls under it. The count drops only if the channels that are tried all get palettes.
    const int bit_count_before = bounds.bit_count;
    bounds.bit_count = 0;
    const size_t count = NumCodedChannels();
    if (first < count && !cost_ && options_.speed_tier <= kFastestTransformTrialTier) {
      cost_ = EstimateModularCost(image_);
    }
    for (size_t i = first; i < count; ++i) {
      // The index is built from `num_meta_channels` on each pass, so a kept palette that adds a
      // meta channel does not shift the loop.
      VORN_TRY_ASSIGN(const bool kept, TryChannel(image_.num_meta_channels + i));
      if (!kept) {
        bounds.bit_count = bit_count_before;
        continue;
      }
      const uint32_t max_index = image_.transforms.back().num_colors - 1;
      bounds.max_value = std::min(bounds.max_value, static_cast<int32_t>(max_index));
      bounds.bit_count =
          std::max(bounds.bit_count, static_cast<int>(CeilLog2(std::max(max_index, 1u))));
    }
    return Status::Ok();
  }

 private:
  size_t NumCodedChannels() const { return image_.channels.size() - image_.num_meta_channels; }

  // The smaller of two limits holds. A 64x64 image with a cost of 20000 can afford 4096 / 128 + 10
  // + 128 = 170 entries, even if the options allow 1024. The sign of `palette_colors` only selects
  // the order, hence the absolute value.
  ValueOrStatus<bool> TryColors(size_t count, bool lossy) {
    // Larger and busier images can pay for more entries.
    const double affordable = area_ / 128 + *cost_ * 0.0005 + 128;
    const double allowed = std::abs(static_cast<double>(options_.palette_colors));
    ModularTransform palette = ModularTransform::Palette(
        static_cast<uint32_t>(image_.num_meta_channels), static_cast<uint32_t>(count),
        SaturatingCast<uint32_t>(std::min(allowed, affordable)));
    palette.ordered_palette = options_.palette_colors >= 0;
    palette.lossy_palette = lossy;
    if (lossy) palette.predictor = Predictor::kAverageAll;
    VORN_TRY_ASSIGN(const bool kept, Try(palette));
    if (kept) cost_.reset();
    return kept;
  }

  // A channel with a range of 256 at 80 percent could have 204 entries, but 1024 samples allow
  // only 64, so 64 is the limit.
  ValueOrStatus<bool> TryChannel(size_t channel) {
    constexpr double kMaxEntriesPerSample = 0.0625;
    const auto range = static_cast<double>(ChannelMinMax(image_.channels[channel]).Size());
    const double limit =
        std::min(options_.channel_palette_percent / 100.0 * range, area_ * kMaxEntriesPerSample);
    return Try(ModularTransform::Palette(static_cast<uint32_t>(channel), 1,
                                         SaturatingCast<uint32_t>(limit)));
  }

  ValueOrStatus<bool> Try(const ModularTransform& palette) {
    if (image_.transforms.size() >= kMaxPalettes) return false;
    return TryTransform(image_, palette, options_.speed_tier, WeightedPredictorParams(),
                        cost_.value_or(0), runner_);
  }

  ModularImage& image_;
  const PaletteSearchOptions& options_;
  const RunnerHandle runner_;
  const double area_;
  // What a trial must not exceed.
  std::optional<float> cost_;
};

}  // namespace

Status TryGlobalPalettes(ModularImage& image, const PaletteSearchOptions& options,
                         SampleBounds* bounds, RunnerHandle runner) {
  // The constructor reads the first channel, so an image without channels has to leave before it.
  if (image.channels.empty()) return Status::Ok();
  PaletteSearch search(image, options, runner);
  VORN_TRY_ASSIGN(const bool has_color_palette, search.TryColorPalette());
  if (!(options.channel_palette_percent > 0)) return Status::Ok();
  SampleBounds unused;
  return search.TryChannelPalettes(has_color_palette ? 1 : 0, bounds != nullptr ? *bounds : unused);
}

}  // namespace vorn
