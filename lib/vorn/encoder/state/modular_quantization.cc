/*
 * Rounds the samples of a transformed Modular image to multiples of a step per channel, and
 * reports the steps. QuantizeModularImage sets up a StepChooser, which first follows the squeeze
 * steps to find the colour or extra channel behind every channel. The step then comes from that
 * source, the number of halvings, the sample range and the distance. Meta channels keep a step of
 * 1 and are not touched. The result has one entry per channel of the image, in the same order.
 */
#include "vorn/encoder/state/modular_quantization.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "vorn/base/integer_math.h"
#include "vorn/encoder/state/modular_channels.h"
#include "vorn/modular/squeeze.h"

namespace vorn {
namespace {

// Relative steps, by how often a channel has been halved.
constexpr size_t kNumLevels = 16;
// Each entry is half the one before it, so a channel halved once more gets half the step.
constexpr float kLumaSteps[kNumLevels] = {163.84f, 81.92f, 40.96f, 20.48f, 10.24f, 5.12f,
                                          2.56f,   1.28f,  0.64f,  0.32f,  0.16f,  0.08f,
                                          0.04f,   0.02f,  0.01f,  0.005f};
// Halves per level down to 0.5 at level 11, and stays there.
constexpr float kChromaSteps[kNumLevels] = {1024, 512, 256, 128,  64,   32,   16,   8,
                                            4,    2,   1,   0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
// Twice the chroma step up to level 11; from level 12 on both are 0.5.
constexpr float kBlueSteps[kNumLevels] = {2048, 1024, 512, 256, 128,  64,   32,   16,
                                          8,    4,    2,   1,   0.5f, 0.5f, 0.5f, 0.5f};
// Those of a frame of 64 x 64 pixels.
constexpr int kMinHalvingsOfAverages = 6;
// For Y, X and B - Y.
constexpr const float* kXybSteps[3] = {kLumaSteps, kChromaSteps, kBlueSteps};

// For each channel after the meta channels, the untransformed channel that it stems from.
std::vector<size_t> TraceChannelSources(const ModularImage& image, size_t num_sources,
                                        Span<const SqueezeStep> squeeze_steps) {
  std::vector<size_t> sources(num_sources);
  std::iota(sources.begin(), sources.end(), 0);
  for (const SqueezeStep& step : squeeze_steps) {
    // Squeeze steps count the meta channels, `sources` does not.
    const auto begin = sources.begin() + (step.begin_channel - image.num_meta_channels);
    // A copy is needed, since inserting a vector's own elements through its iterators is not
    // allowed.
    const std::vector<size_t> residuals(begin, begin + step.num_channels);
    // Residuals stem from the same sources as the channels they were split from. Squeezing all of
    // {0, 1, 2} in place gives {0, 1, 2, 0, 1, 2}; squeezing the last two and appending gives {0,
    // 1, 2, 1, 2}.
    sources.insert(step.in_place ? begin + step.num_channels : sources.end(), residuals.begin(),
                   residuals.end());
  }
  return sources;
}

// Keeps references to the header, the settings and the image, so it must not outlive them. It
// reads the shapes of channels but not their samples, which may therefore be rounded between calls
// of StepOf.
class StepChooser {
 public:
  StepChooser(const FrameHeader& header, const EncodingParams& params, int32_t max_value,
              Span<const SqueezeStep> squeeze_steps, const ModularImage& image)
      : header_(header),
        params_(params),
        image_(image),
        max_value_(max_value),
        num_color_channels_(NumModularColorChannels(header)),
        sources_(TraceChannelSources(image, num_color_channels_ + header.NumExtraChannels(),
                                     squeeze_steps)) {}

  // `index` counts the meta channels and must lie beyond them. One halving selects level 0, two
  // select level 1, and an unhalved channel is clamped to level 0 as well. The lower bound of 1
  // stands for no loss and keeps QuantizeChannel from dividing by zero.
  uint32_t StepOf(size_t index) const {
    const int halvings = HalvingsOf(image_.channels[index]) + MissingHalvings(index);
    const auto level = static_cast<size_t>(std::clamp<int>(halvings - 1, 0, kNumLevels - 1));
    const size_t source = sources_[index - image_.num_meta_channels];
    const float step = source < num_color_channels_ ? ColorStep(ComponentOf(index, source), level)
                                                    : ExtraChannelStep(source, level);
    return static_cast<uint32_t>(std::max(SaturatingCast<int32_t>(step), 1));
  }

 private:
  bool Squeezes() const { return params_.squeeze == Override::kOn; }
  float Strength() const { return Squeezes() ? 0.25f : 0.025f; }

  static int HalvingsOf(const ModularChannel& channel) { return channel.hshift + channel.vshift; }

  // A small frame reaches its averages after few halvings or none. With the steps of fine detail
  // they would tint all of it, so they get those of a larger frame.
  int MissingHalvings(size_t index) const {
    // If a small frame's first channel was halved twice, 4 halvings are missing. Its averages then
    // use level 2 + 4 - 1 = 5, a luma entry of 5.12 instead of the 81.92 of level 1.
    const ModularChannel& first = image_.channels[image_.num_meta_channels];
    const bool holds_averages =
        Squeezes() && std::max(first.width, first.height) <= kMaxUnsqueezedSize &&
        index - image_.num_meta_channels < num_color_channels_ + header_.NumExtraChannels();
    return holds_averages ? std::max(kMinHalvingsOfAverages - HalvingsOf(first), 0) : 0;
  }

  // The last four channels are the finest residuals of both chroma channels, and share one table.
  size_t ComponentOf(size_t index, size_t source) const {
    const size_t count = image_.channels.size();
    return Squeezes() && num_color_channels_ == 3 && count >= 4 && index + 4 >= count ? 1 : source;
  }

  // Outside XYB the step grows with the sample range, 255 counting as 1. At distance 1, squeezed
  // luma of level 0 gets 0.25 * 0.35 * 1.1 * 163.84, about 15.8.
  float ColorStep(size_t component, size_t level) const {
    if (header_.color_transform == ColorTransform::kXyb) {
      return Strength() * params_.distance * 4.8f * kXybSteps[component][level];
    }
    // Rounding the bit pattern of a float would change its exponent.
    if (StoresColorAsFloatBits(header_)) return 1.0f;
    const float base = static_cast<float>(max_value_) / 255.0f * Strength() * params_.distance;
    // Without an RCT the channels are not luma and chroma, so all of them use the luma steps.
    if (params_.rct != 0 && component > 0) return base * 0.35f * kChromaSteps[level];
    return LumaStep(base, level);
  }

  float ExtraChannelStep(size_t source, size_t level) const {
    const size_t extra = source - num_color_channels_;
    const BitDepth& depth = header_.headers->metadata.extra_channels[extra].bit_depth;
    if (depth.floating_point) return 1.0f;
    const float range = static_cast<float>(RangeOf(source, depth));
    return LumaStep(range / 255.0f * Strength() * params_.ExtraChannelDistance(extra), level);
  }

  // Behind a palette, what is quantised are its indices.
  uint64_t RangeOf(size_t source, const BitDepth& depth) const {
    // The first transforms are taken to be the palettes, one per meta channel. Palette i was
    // applied behind i earlier meta channels, hence the subtraction: a begin_channel of 4 for i =
    // 1 means source 3. With 16 colours the range is 15.
    for (size_t i = 0; i < image_.num_meta_channels; ++i) {
      const ModularTransform& palette = image_.transforms[i];
      if (palette.begin_channel - i == source) return palette.num_colors - 1;
    }
    return LowBitsMask(depth.bits_per_sample);
  }

  static float LumaStep(float base, size_t level) {
    return base * 0.35f * 1.1f * kLumaSteps[level];
  }

  const FrameHeader& header_;
  const EncodingParams& params_;
  const ModularImage& image_;
  const int32_t max_value_;
  // Must be declared before `sources_`, whose initialiser uses it.
  const size_t num_color_channels_;
  const std::vector<size_t> sources_;
};

// Halves go away from zero, unless that leaves the range of the samples.
void QuantizeChannel(uint32_t step, ModularChannel& channel) {
  if (channel.empty()) return;
  // The largest multiple of the step that fits, 2147483640 for a step of 10. Rounding up beyond it
  // would overflow the sample.
  const uint32_t largest = INT32_MAX / step * step;
  for (size_t y = 0; y < channel.height; ++y) {
    int32_t* const row = channel.Row(y);
    for (size_t x = 0; x < channel.width; ++x) {
      // Widened first, because the magnitude of INT32_MIN does not fit an int32_t. Adding half a
      // step still stays within 32 unsigned bits.
      const uint32_t magnitude = static_cast<uint32_t>(std::abs(int64_t{row[x]}));
      const int32_t rounded =
          static_cast<int32_t>(std::min((magnitude + step / 2) / step * step, largest));
      // Rounding the magnitude and then restoring the sign treats both sides alike: with a step of
      // 10, 14 becomes 10, 15 becomes 20 and -15 becomes -20.
      row[x] = row[x] < 0 ? -rounded : rounded;
    }
  }
}

}  // namespace

std::vector<uint32_t> QuantizeModularImage(const FrameHeader& header, const EncodingParams& params,
                                           int32_t max_value, Span<const SqueezeStep> squeeze_steps,
                                           ModularImage& image) {
  const StepChooser chooser(header, params, max_value, squeeze_steps, image);
  std::vector<uint32_t> steps(image.channels.size(), 1);
  for (size_t i = image.num_meta_channels; i < steps.size(); ++i) {
    steps[i] = chooser.StepOf(i);
    if (steps[i] > 1) QuantizeChannel(steps[i], image.channels[i]);
  }
  return steps;
}

}  // namespace vorn
