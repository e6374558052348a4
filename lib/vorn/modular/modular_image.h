// A Modular image: a list of integer channels, and the transforms that brought them into that form.

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/base/plane.h"
#include "vorn/base/status.h"
#include "vorn/modular/modular_transform.h"

namespace vorn {

// Transforms could otherwise make millions of channels out of a small header.
inline constexpr size_t kMaxModularChannels = 65536;

// The size is kept apart from the plane: a channel is often described, and reshaped by transforms,
// long before it has samples, and some never get any.
struct ModularChannel {
  // The shift of channels that have no place in the image, such as palettes.
  static constexpr int kNoGeometry = -1;

  ModularChannel() = default;
  // Allocates nothing.
  ModularChannel(size_t channel_width, size_t channel_height, int horizontal_shift = 0,
                 int vertical_shift = 0)
      : width(channel_width),
        height(channel_height),
        hshift(horizontal_shift),
        vshift(vertical_shift) {}

  // Unless the plane has the channel's size, replaces it by an uninitialised one that has.
  Status Shrink(const VornMemoryManager* memory);

  bool empty() const { return width == 0 || height == 0; }
  uint64_t NumSamples() const { return uint64_t{width} * height; }
  bool FitsIn(size_t dim) const { return width <= dim && height <= dim; }
  bool HasShapeOf(const ModularChannel& other) const {
    return width == other.width && height == other.height && hshift == other.hshift &&
           vshift == other.vshift;
  }

  int32_t* Row(size_t y) { return plane.Row(y); }
  const int32_t* Row(size_t y) const { return plane.Row(y); }

  Int32Plane plane;
  size_t width = 0;
  size_t height = 0;
  // How often the channel is halved, relative to the image.
  int hshift = 0;
  int vshift = 0;
};

// The samples are uninitialised.
ValueOrStatus<ModularChannel> CreateModularChannel(const VornMemoryManager* memory, size_t width,
                                                   size_t height, int hshift = 0, int vshift = 0);

// The part of an image that one stream holds.
struct StreamExtent {
  size_t num_channels = 0;
  uint64_t num_samples = 0;
  // Among the channels that are not empty. LZ77 distances count in rows of this width.
  uint32_t max_width = 0;
};

struct ModularImage {
  ModularImage() = default;
  // An image without channels.
  explicit ModularImage(const VornMemoryManager* manager, size_t image_width = 0,
                        size_t image_height = 0, int bits = 8)
      : width(image_width), height(image_height), bit_depth(bits), memory(manager) {}
  ModularImage(ModularImage&&) = default;
  ModularImage& operator=(ModularImage&&) = default;

  ValueOrStatus<ModularImage> DeepCopy() const;

  // Fails unless channels `first` to `last` exist, have one shape, and are all meta channels or all
  // not.
  Status CheckChannelRange(size_t first, size_t last) const;

  // Fails if a channel that is spread over groups is shifted so far that they would get none of it.
  Status CheckGroupShifts(size_t group_dim) const;

  // How many channels one stream holds: all before the first one, meta channels aside, that is
  // wider or higher than `max_channel_size`.
  size_t NumLeadingChannelsWithin(size_t max_channel_size) const;
  StreamExtent MeasureStream(size_t max_channel_size) const;

  // Meta channels come first.
  std::vector<ModularChannel> channels;
  // In the order in which they were applied.
  std::vector<ModularTransform> transforms;
  size_t width = 0;
  size_t height = 0;
  int bit_depth = 8;
  size_t num_meta_channels = 0;
  const VornMemoryManager* memory = nullptr;
};

// With `num_channels` uninitialised channels of the image's size.
ValueOrStatus<ModularImage> CreateModularImage(const VornMemoryManager* memory, size_t width,
                                               size_t height, int bit_depth, size_t num_channels);

}  // namespace vorn
