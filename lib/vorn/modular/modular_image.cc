/*
 * Allocates, copies and checks the channels of a Modular image. Channel creation goes through
 * Shrink, which makes the plane match the declared size. The checks return a failed status for
 * channel ranges or shifts that do not fit, and the measuring methods share one rule for which
 * leading channels count as small enough.
 */
#include "vorn/modular/modular_image.h"

#include <algorithm>
#include <utility>

#include "vorn/base/plane_ops.h"

namespace vorn {

// Does not carry samples over: if the size differs, the plane is replaced by a new one.
Status ModularChannel::Shrink(const VornMemoryManager* memory) {
  if (plane.xsize() == width && plane.ysize() == height) return Status::Ok();
  // Drops the old plane first, so that both need not be held at once.
  plane = Int32Plane();
  VORN_TRY_ASSIGN(plane, Int32Plane::Create(memory, width, height));
  return Status::Ok();
}

ValueOrStatus<ModularChannel> CreateModularChannel(const VornMemoryManager* memory, size_t width,
                                                   size_t height, int hshift, int vshift) {
  ModularChannel channel(width, height, hshift, vshift);
  VORN_TRY(channel.Shrink(memory));
  return channel;
}

ValueOrStatus<ModularImage> ModularImage::DeepCopy() const {
  ModularImage copy(memory, width, height, bit_depth);
  copy.transforms = transforms;
  copy.num_meta_channels = num_meta_channels;
  copy.channels.reserve(channels.size());
  for (const ModularChannel& from : channels) {
    VORN_TRY_ASSIGN(ModularChannel to, CreateModularChannel(memory, from.width, from.height,
                                                            from.hshift, from.vshift));
    const Rect whole = Rect::Of(to.plane);
    // An empty channel has nothing to copy but is still appended, so channel indices agree with
    // the source.
    if (!from.empty()) VORN_TRY(CopyPlaneRect(whole, from.plane, whole, &to.plane));
    copy.channels.push_back(std::move(to));
  }
  return copy;
}

Status ModularImage::CheckChannelRange(size_t first, size_t last) const {
  // `last` is inclusive.
  VORN_REQUIRE(first <= last && last < channels.size());
  // A range may not run from the meta channels into the others.
  VORN_REQUIRE((first < num_meta_channels) == (last < num_meta_channels));
  for (size_t c = first + 1; c <= last; ++c) VORN_REQUIRE(channels[c].HasShapeOf(channels[first]));
  return Status::Ok();
}

Status ModularImage::CheckGroupShifts(size_t group_dim) const {
  // Channels halved this often in both directions go to LF groups, which are that much larger.
  constexpr int kLfGroupShift = 3;
  for (size_t c = NumLeadingChannelsWithin(group_dim); c < channels.size(); ++c) {
    const ModularChannel& channel = channels[c];
    if (channel.empty()) continue;
    const auto [min_shift, max_shift] = std::minmax(channel.hshift, channel.vshift);
    // The smaller shift decides, so both directions must reach 3. A group size of 256 then becomes
    // 2048.
    const uint64_t dim = uint64_t{group_dim} << (min_shift >= kLfGroupShift ? kLfGroupShift : 0);
    // A group must span at least one sample of the channel in both directions. With a size of 256,
    // shifts of 1 and 9 fail, as 256 >> 9 is 0, while 3 and 11 pass, as 2048 >> 11 is 1. The test
    // against 32 comes first to keep the shift defined.
    VORN_REQUIRE(min_shift >= 0 && max_shift < 32 && dim >> max_shift != 0);
  }
  return Status::Ok();
}

size_t ModularImage::NumLeadingChannelsWithin(size_t max_channel_size) const {
  // Meta channels count whatever their size. After them the count stops at the first channel that
  // is too large, even if smaller ones follow.
  size_t count = std::min(num_meta_channels, channels.size());
  while (count < channels.size() && channels[count].FitsIn(max_channel_size)) ++count;
  return count;
}

StreamExtent ModularImage::MeasureStream(size_t max_channel_size) const {
  StreamExtent extent;
  extent.num_channels = NumLeadingChannelsWithin(max_channel_size);
  for (size_t c = 0; c < extent.num_channels; ++c) {
    // Empty channels remain in num_channels but add neither samples nor width.
    if (channels[c].empty()) continue;
    extent.num_samples += channels[c].NumSamples();
    extent.max_width = std::max(extent.max_width, static_cast<uint32_t>(channels[c].width));
  }
  return extent;
}

ValueOrStatus<ModularImage> CreateModularImage(const VornMemoryManager* memory, size_t width,
                                               size_t height, int bit_depth, size_t num_channels) {
  // Checked before the resize, so an excessive count allocates nothing.
  VORN_REQUIRE(num_channels <= kMaxModularChannels);
  ModularImage image(memory, width, height, bit_depth);
  image.channels.resize(num_channels);
  for (ModularChannel& channel : image.channels) {
    VORN_TRY_ASSIGN(channel, CreateModularChannel(memory, width, height));
  }
  return image;
}

}  // namespace vorn
