// Decodes one Modular stream: a group header, perhaps a tree and an entropy code, and the samples.

#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/base/bit_reader.h"
#include "vorn/base/status.h"
#include "vorn/modular/group_header.h"
#include "vorn/modular/modular_image.h"

namespace vorn {

struct ModularCode;

struct ModularDecodeOptions {
  // See ModularStreamKey::Index.
  size_t stream_index = 0;
  // The frame's tree and code. Null, or with an empty tree, if it has none.
  const ModularCode* global_code = nullptr;
  // Channels from the first one larger than this on are left to the frame's groups.
  size_t max_channel_size = SIZE_MAX;
  // Input that ends early gives NeedsInput instead of an error, and zeros for what is missing.
  bool allow_truncated = false;
};

// `image` lists the channels that the stream must yield; they need no planes yet. Decodes them and
// undoes the stream's transforms. Reads nothing for an image without channels.
Status DecodeModularImage(BitReader& reader, const ModularDecodeOptions& options,
                          ModularImage& image);

// The same, but leaves the channels in their coded form and the transforms in the image. Channels
// that are left to the groups get no planes.
Status DecodeModularChannels(BitReader& reader, const ModularDecodeOptions& options,
                             ModularImage& image, ModularGroupHeader* header);

}  // namespace vorn
