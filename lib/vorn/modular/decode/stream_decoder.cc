/*
 * Decodes one stream of channels: its header, an optional tree of its own, then the samples
 * channel by channel. DecodeModularChannels stops with the channels still transformed, while
 * DecodeModularImage also undoes the transforms. Input that ends early is either an error or, if
 * the options allow it, leaves zeros in the unfinished channels and returns a status asking for
 * more input.
 */
#include "vorn/modular/decode/stream_decoder.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "vorn/base/plane_ops.h"
#include "vorn/entropy/decode/symbol_reader.h"
#include "vorn/modular/decode/channel_decoder.h"
#include "vorn/modular/decode/inverse_transforms.h"
#include "vorn/modular/decode/modular_code.h"

namespace vorn {
namespace {

// A stream's own tree may have this many nodes more than it has samples.
constexpr uint64_t kLocalTreeSpareNodes = 1024;
constexpr uint64_t kMaxLocalTreeNodes = 1 << 20;

Status ZeroFillChannelsFrom(size_t first, ModularImage& image) {
  for (size_t c = first; c < image.channels.size(); ++c) {
    // The channel may have no plane yet, so it gets one before it is filled.
    VORN_TRY(image.channels[c].Shrink(image.memory));
    ZeroFillPlane(&image.channels[c].plane);
  }
  return Status::Ok();
}

// What to do when the input has ended before `channel` was complete.
Status HandleTruncation(const ModularDecodeOptions& options, size_t channel, ModularImage& image) {
  VORN_REQUIRE(options.allow_truncated);
  VORN_TRY(ZeroFillChannelsFrom(channel, image));
  return Status::NeedsInput();
}

Status ReadHeaderAndReshape(BitReader& reader, const ModularDecodeOptions& options,
                            ModularImage& image, ModularGroupHeader* header) {
  // Transforms left from before must not be reverted if reading the header fails.
  image.transforms.clear();
  const Status status = ReadFieldBundle(reader, *header);
  if (status.needs_input() && options.allow_truncated) {
    // The channels have not been reshaped yet, so no transform may remain to be undone.
    header->transforms.clear();
    return HandleTruncation(options, 0, image);
  }
  VORN_TRY(status);
  image.transforms = header->transforms;
  // Goes by reference, so that default Squeeze steps are spelled out in the image's own list,
  // which is the one that gets reverted.
  for (ModularTransform& transform : image.transforms) VORN_TRY(UpdateChannels(transform, image));
  return image.CheckGroupShifts(options.max_channel_size);
}

Status DecodeSamples(BitReader& reader, const ModularDecodeOptions& options,
                     const ModularGroupHeader& header, ModularImage& image) {
  const StreamExtent extent = image.MeasureStream(options.max_channel_size);
  // Without samples, neither a tree nor an entropy code is read.
  if (extent.num_samples == 0) return Status::Ok();

  ModularCode local_code;
  if (!header.use_global_tree) {
    // The subtraction inside the minimum keeps the sum within kMaxLocalTreeNodes and free of
    // overflow. 100 samples allow a limit of 1124, and very large streams stop at 2^20.
    const uint64_t node_limit =
        std::min(extent.num_samples, kMaxLocalTreeNodes - kLocalTreeSpareNodes) +
        kLocalTreeSpareNodes;
    const Status status = ReadModularCode(image.memory, reader, node_limit, &local_code);
    if (status.needs_input()) return HandleTruncation(options, 0, image);
    VORN_TRY(status);
  }
  const ModularCode* code = header.use_global_tree ? options.global_code : &local_code;
  // A stream may ask for the global tree when the caller has none to offer.
  VORN_REQUIRE(code != nullptr && !code->tree.empty());
  VORN_TRY_ASSIGN(SymbolReader symbols,
                  MakeSymbolReader(code->code, reader, extent.max_width, extent.num_samples));

  const ChannelSource source{reader, symbols, *code, header.weighted_params, options.stream_index};
  for (size_t c = 0; c < extent.num_channels; ++c) {
    VORN_TRY(image.channels[c].Shrink(image.memory));
    if (image.channels[c].empty()) continue;
    VORN_TRY(DecodeModularChannel(source, image, c));
    // Tested after a whole channel, so rows of channel `c` that were decoded before the end are
    // zeroed along with the rest.
    if (!reader.CheckInBounds()) return HandleTruncation(options, c, image);
  }
  return symbols.CheckFinalState();
}

std::vector<std::pair<size_t, size_t>> ChannelSizes(const ModularImage& image) {
  std::vector<std::pair<size_t, size_t>> sizes;
  sizes.reserve(image.channels.size());
  for (const ModularChannel& channel : image.channels)
    sizes.emplace_back(channel.width, channel.height);
  return sizes;
}

}  // namespace

Status DecodeModularChannels(BitReader& reader, const ModularDecodeOptions& options,
                             ModularImage& image, ModularGroupHeader* header) {
  if (image.channels.empty()) return Status::Ok();
  VORN_TRY(ReadHeaderAndReshape(reader, options, image, header));
  return DecodeSamples(reader, options, *header, image);
}

Status DecodeModularImage(BitReader& reader, const ModularDecodeOptions& options,
                          ModularImage& image) {
  // Recorded now, because the transforms reshape the list.
  const auto wanted_sizes = ChannelSizes(image);
  ModularGroupHeader header;
  const Status status = DecodeModularChannels(reader, options, image, &header);
  // An allowed truncation carries on: the zero-filled channels still go through the inverse
  // transforms, and the caller gets the status at the end.
  if (!status.ok() && !(status.needs_input() && options.allow_truncated)) return status;

  // Channels past the size limit are not decoded from this stream, but the inverse transforms need
  // samples in them.
  VORN_TRY(ZeroFillChannelsFrom(image.NumLeadingChannelsWithin(options.max_channel_size), image));
  VORN_TRY(RevertTransforms(image, header.weighted_params, RunnerHandle()));
  // The transforms come from the stream, so undoing them need not lead back to the shapes that the
  // caller set up.
  VORN_REQUIRE(ChannelSizes(image) == wanted_sizes);
  return status;
}

}  // namespace vorn
