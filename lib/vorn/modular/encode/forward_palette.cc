/*
 * Tries to turn a run of channels into one channel of indices plus a palette. ForwardPalette
 * checks the run and works on a copy of the transform, while BuildPalette picks a lossy,
 * single-channel or multi-channel builder. Once a builder succeeds, the channel list is
 * rearranged, the palette is moved to the front, and only then does the caller's transform receive
 * the result.
 */
#include "vorn/modular/encode/forward_palette.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "vorn/base/managed_array.h"
#include "vorn/modular/decode/inverse_palette.h"
#include "vorn/modular/encode/color_table.h"
#include "vorn/modular/encode/lossy_palette.h"
#include "vorn/modular/encode/palette_colors.h"

namespace vorn {
namespace {

constexpr int kMaxPaletteBitDepth = 31;
constexpr uint64_t kMaxPresenceTableSize = 65536;

// The builders return the meta channel, having put the indices into the run's first channel, or
// nothing, having changed nothing.
using MaybePalette = ValueOrStatus<std::optional<ModularChannel>>;

ValueOrStatus<ModularChannel> CreateOneComponentPalette(const VornMemoryManager* memory,
                                                        size_t size) {
  return CreateModularChannel(memory, size, 1, ModularChannel::kNoGeometry,
                              ModularChannel::kNoGeometry);
}

template <typename Map>
void MapSamples(ModularChannel& channel, const Map& map) {
  for (size_t y = 0; y < channel.height; ++y) {
    int32_t* row = channel.Row(y);
    std::transform(row, row + channel.width, row, map);
  }
}

MaybePalette BuildNarrowChannelPalette(const VornMemoryManager* memory, SampleRange range,
                                       size_t max_colors, ModularChannel& channel) {
  // First 1 for the values that occur, then their ranks.
  VORN_TRY_ASSIGN(auto table, ManagedArray<int32_t>::CreateFilled(memory, range.Size()));
  // Suppose the samples are 7, 3, 7, 9. The minimum is 3, so entries 0, 4 and 6 are marked, the
  // palette becomes 3, 7, 9 and the ranks are 0, 1, 2. Each 7 is then replaced by table[4], which
  // is 1.
  size_t count = 0;
  for (size_t y = 0; y < channel.height; ++y) {
    for (const int32_t sample : Span<const int32_t>(channel.Row(y), channel.width)) {
      if (VORN_LIKELY(table[sample - range.min] != 0)) continue;
      // Giving up here is harmless to the channel, which is not written until MapSamples.
      if (++count > max_colors) return std::nullopt;
      table[sample - range.min] = 1;
    }
  }
  VORN_TRY_ASSIGN(ModularChannel palette, CreateOneComponentPalette(memory, count));
  int32_t rank = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i] == 0) continue;
    palette.Row(0)[rank] = range.min + static_cast<int32_t>(i);
    // The rank overwrites the mark. Entries of absent values stay 0 like the first rank, but no
    // sample looks them up.
    table[i] = rank++;
  }
  MapSamples(channel, [&](int32_t sample) { return table[sample - range.min]; });
  return palette;
}

MaybePalette BuildWideChannelPalette(const VornMemoryManager* memory, size_t max_colors,
                                     ModularChannel& channel) {
  ColorTable values(memory, 1);
  for (size_t y = 0; y < channel.height; ++y) {
    for (const int32_t& sample : Span<const int32_t>(channel.Row(y), channel.width)) {
      VORN_TRY(values.Add(&sample, 1).status());
      // Checked after each insertion, so the table never holds more than one value over the limit.
      if (values.size() > max_colors) return std::nullopt;
    }
  }
  VORN_TRY_ASSIGN(ModularChannel palette, CreateOneComponentPalette(memory, values.size()));
  const Span<int32_t> entries(palette.Row(0), palette.width);
  for (size_t id = 0; id < values.size(); ++id) entries[id] = values.Color(id)[0];
  // The table numbers values by first appearance, so they are sorted here and its numbers are not
  // used as indices.
  std::sort(entries.begin(), entries.end());
  MapSamples(channel, [&](int32_t sample) {
    // Every sample is among the entries, so the lower bound is its exact position.
    return static_cast<int32_t>(std::lower_bound(entries.begin(), entries.end(), sample) -
                                entries.begin());
  });
  return palette;
}

// The channel's values in increasing order.
MaybePalette BuildChannelPalette(const VornMemoryManager* memory, uint32_t max_colors,
                                 ModularChannel& channel) {
  max_colors = std::min(max_colors, kMaxPaletteColors);
  const SampleRange range = ChannelMinMax(channel);
  // The presence table takes memory in proportion to the range, not to the number of values: the
  // limit of 65536 means 256 KiB. Two far-apart values would need a huge one, so wide ranges are
  // hashed instead.
  return range.Size() <= kMaxPresenceTableSize
             ? BuildNarrowChannelPalette(memory, range, max_colors, channel)
             : BuildWideChannelPalette(memory, max_colors, channel);
}

MaybePalette BuildColorPalette(const ModularTransform& transform, const ModularImage& image,
                               Span<ModularChannel> channels) {
  VORN_TRY_ASSIGN(
      std::optional<PaletteColors> colors,
      PaletteColors::OfAllPixels(image.memory, channels, image.bit_depth, transform.num_colors));
  if (!colors || colors->IsTrivial() || colors->num_explicit() > kMaxPaletteColors)
    return std::nullopt;
  // Sorting has to precede both steps below, so that palette and indices agree on the order.
  if (transform.ordered_palette) colors->SortByBrightness();
  VORN_TRY_ASSIGN(ModularChannel palette, colors->MakePaletteChannel());
  VORN_TRY(colors->ReplaceByIndices(channels));
  return palette;
}

MaybePalette BuildPalette(ModularTransform& transform, ModularImage& image,
                          const WeightedPredictorParams& weighted_params) {
  // Points into the image's channel list, so it must not be used once that list is rearranged.
  const Span<ModularChannel> channels(&image.channels[transform.begin_channel],
                                      transform.num_channels);
  if (channels[0].empty()) return std::nullopt;
  // Comes before the colour limit is tested, so a lossy palette may be asked for with a limit of 0
  // or 1. Its builder gets the transform to fill in, whereas the exact palettes below use fixed
  // settings.
  if (transform.lossy_palette) {
    return BuildLossyPalette(image.memory, image.bit_depth, weighted_params, transform, channels);
  }
  if (transform.num_colors <= 1) return std::nullopt;
  transform.num_deltas = 0;
  transform.predictor = Predictor::kZero;
  return channels.size() == 1 ? BuildChannelPalette(image.memory, transform.num_colors, channels[0])
                              : BuildColorPalette(transform, image, channels);
}

}  // namespace

ValueOrStatus<bool> ForwardPalette(ModularTransform& transform, ModularImage& image,
                                   const WeightedPredictorParams& weighted_params) {
  const size_t first = transform.begin_channel;
  if (first < image.num_meta_channels || image.bit_depth > kMaxPaletteBitDepth ||
      !image.CheckChannelRange(first, first + transform.num_channels - 1).ok()) {
    return false;
  }
  // Builders may alter the transform before they give up, and the copy keeps such changes from the
  // caller.
  ModularTransform built = transform;
  VORN_TRY_ASSIGN(std::optional<ModularChannel> palette,
                  BuildPalette(built, image, weighted_params));
  if (!palette) return false;

  // The width counts the delta entries too: 20 entries with 4 deltas leave 16 colours.
  built.num_colors = static_cast<uint32_t>(palette->width) - built.num_deltas;
  // Must come before the palette is stored, which would otherwise overwrite a channel still in use
  // at index 0.
  VORN_TRY(UpdateChannelsForPalette(built, image));
  image.channels[0] = std::move(*palette);
  transform = std::move(built);
  return true;
}

}  // namespace vorn
