#include "vorn/modular/squeeze.h"

#include <iterator>
#include <utility>

#include "vorn/base/integer_math.h"

namespace vorn {
namespace {

constexpr int kMaxShiftBeforeSqueeze = 30;

// Returns the shapes of the averages and of the residuals.
std::pair<ModularChannel, ModularChannel> HalveShape(const ModularChannel& from, bool horizontal) {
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
    steps.emplace_back(horizontal, /*is_in_place=*/true, first, count);
    size = DivCeil(size, 2);
  };
  if (height >= width) halve_if_large(height, false);
  while (std::max(width, height) > kMaxUnsqueezedSize) {
    halve_if_large(width, true);
    halve_if_large(height, false);
  }
  return steps;
}

Status SqueezeChannelList(const SqueezeStep& step, ModularImage& image, SqueezeSamples fill) {
  std::vector<ModularChannel>& channels = image.channels;
  VORN_TRY(step.CheckRange(channels.size()));
  VORN_REQUIRE(channels.size() + step.num_channels <= kMaxModularChannels);
  const size_t end = step.begin_channel + step.num_channels;
  if (step.begin_channel < image.num_meta_channels) {
    VORN_REQUIRE(step.in_place && end <= image.num_meta_channels);
    image.num_meta_channels += step.num_channels;
  }

  std::vector<ModularChannel> all_residuals;
  for (size_t c = step.begin_channel; c < end; ++c) {
    VORN_REQUIRE(!channels[c].empty());
    VORN_REQUIRE(std::max(channels[c].hshift, channels[c].vshift) <= kMaxShiftBeforeSqueeze);
    auto [averages, residuals] = HalveShape(channels[c], step.horizontal);
    VORN_TRY(fill(channels[c], averages, residuals));
    channels[c] = std::move(averages);
    all_residuals.push_back(std::move(residuals));
  }
  channels.insert(step.in_place ? channels.begin() + end : channels.end(),
                  std::make_move_iterator(all_residuals.begin()),
                  std::make_move_iterator(all_residuals.end()));
  return Status::Ok();
}

}  // namespace vorn
