/*
 * Plans and carries out the changes of shape in a squeeze, and leaves the samples to a callback.
 * ChooseDefaultSqueezeSteps only lists steps; SqueezeChannelList runs a list through ApplyStep,
 * which swaps each channel for its averages and puts the residuals into newly inserted channels.
 * The indices of a step refer to the list as the steps before it left it, so their order matters.
 */
#include "vorn/modular/squeeze.h"

#include <utility>

#include "vorn/base/integer_math.h"
#include "vorn/modular/channel_list_editor.h"

namespace vorn {
namespace {

constexpr int kMaxShiftBeforeSqueeze = 30;

// Returns the shapes of the averages and of the residuals.
std::pair<ModularChannel, ModularChannel> HalveShape(const ModularChannel& from, bool horizontal) {
  // A negative shift stays as it is. Of 5 columns, 3 go to the averages and 2 to the residuals; a
  // single column leaves residuals of width 0.
  const auto raised = [](int shift) { return shift < 0 ? shift : shift + 1; };
  if (horizontal) {
    const int hshift = raised(from.hshift);
    return {ModularChannel(DivCeil(from.width, 2), from.height, hshift, from.vshift),
            ModularChannel(from.width / 2, from.height, hshift, from.vshift)};
  }
  const int vshift = raised(from.vshift);
  return {ModularChannel(from.width, DivCeil(from.height, 2), from.hshift, vshift),
          ModularChannel(from.width, from.height / 2, from.hshift, vshift)};
}

Status ApplyStep(const SqueezeStep& step, SqueezeSamples fill, ChannelListEditor& channels,
                 size_t& num_meta_channels) {
  VORN_TRY(step.CheckRange(channels.size()));
  const size_t end = step.begin_channel + step.num_channels;
  // The meta channels must stay together at the front, so their residuals are inserted right
  // behind them and count as meta too. With 2 meta channels, a step over both makes 4.
  if (step.begin_channel < num_meta_channels) {
    VORN_REQUIRE(step.in_place && end <= num_meta_channels);
    num_meta_channels += step.num_channels;
  }
  const size_t first_residual = step.in_place ? end : channels.size();
  // Done before the loop takes references into the list. Inserting at or behind the end of the
  // range leaves the indices within it unchanged.
  VORN_TRY(channels.Insert(first_residual, step.num_channels));

  for (size_t i = 0; i < step.num_channels; ++i) {
    ModularChannel& channel = channels[step.begin_channel + i];
    VORN_REQUIRE(!channel.empty());
    VORN_REQUIRE(std::max(channel.hshift, channel.vshift) <= kMaxShiftBeforeSqueeze);
    auto [averages, residuals] = HalveShape(channel, step.horizontal);
    // Must come before the moves, as it reads the channel that they replace.
    VORN_TRY(fill(step, channel, averages, residuals));
    channel = std::move(averages);
    channels[first_residual + i] = std::move(residuals);
  }
  return Status::Ok();
}

}  // namespace

std::vector<SqueezeStep> ChooseDefaultSqueezeSteps(const ModularImage& image) {
  std::vector<SqueezeStep> steps;
  if (image.channels.size() <= image.num_meta_channels) return steps;
  const auto first = static_cast<uint32_t>(image.num_meta_channels);
  const auto count = static_cast<uint32_t>(image.channels.size() - first);
  size_t width = image.channels[first].width;
  size_t height = image.channels[first].height;

  // What is presumably chroma is halved once more than the rest, and its finest detail comes last.
  if (count > 2 && image.channels[first + 1].width == width &&
      image.channels[first + 1].height == height) {
    steps.emplace_back(/*is_horizontal=*/true, /*is_in_place=*/false, first + 1, 2);
    steps.emplace_back(/*is_horizontal=*/false, /*is_in_place=*/false, first + 1, 2);
  }

  const auto halve_if_large = [&](size_t& size, bool horizontal) {
    if (size <= kMaxUnsqueezedSize) return;
    // In place, the residuals go behind the range, so the averages are the same `count` channels
    // for the next step.
    steps.emplace_back(horizontal, /*is_in_place=*/true, first, count);
    size = DivCeil(size, 2);
  };
  if (height >= width) halve_if_large(height, false);
  // A 32 x 20 image becomes 16 x 20, 16 x 10, 8 x 10 and 8 x 5. One of 20 x 32 has its height
  // halved first.
  while (std::max(width, height) > kMaxUnsqueezedSize) {
    halve_if_large(width, true);
    halve_if_large(height, false);
  }
  return steps;
}

Status SqueezeChannelList(Span<const SqueezeStep> steps, ModularImage& image, SqueezeSamples fill) {
  ChannelListEditor channels(image.channels);
  for (const SqueezeStep& step : steps) {
    VORN_TRY(ApplyStep(step, fill, channels, image.num_meta_channels));
  }
  return Status::Ok();
}

}  // namespace vorn
