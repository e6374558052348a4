/*
 * Turns a rectangle of a frame's input into float planes. The extra channels' planes are created
 * first, because loading the colour may already fill one of them with interleaved alpha. The
 * colour loader returns that channel's index, and the last loop skips it and fetches the others
 * from their own buffers. With JPEG data the colour step is left out, and every extra channel
 * comes from its own buffer.
 */
#include "vorn/encoder/frame/plane_loading.h"

#include <optional>

#include "vorn/base/integer_math.h"
#include "vorn/base/plane_ops.h"
#include "vorn/encoder/frame/input_conversion.h"
#include "vorn/headers/frame_sizes.h"

namespace vorn {
namespace {

uint32_t InputBitsPerSample(const VornBitDepth& depth, const BitDepth& coded_depth,
                            VornSampleType type) {
  if (depth.type == VORN_BIT_DEPTH_EXPLICIT) return depth.bits_per_sample;
  if (depth.type == VORN_BIT_DEPTH_FROM_CODESTREAM) return coded_depth.bits_per_sample;
  // Otherwise the samples span their whole type, so a type of two bytes gives 16 bits.
  return static_cast<uint32_t>(8 * BytesPerSample(type));
}

// See InterleavedPixels.
bool NeedsExactHalves(const BitDepth& coded_depth) {
  // Five exponent bits in 16 are the half-float layout. An integer channel gives false below, and
  // a 32-bit float channel gives true.
  const bool stores_halves = coded_depth.bits_per_sample == 16 && coded_depth.exponent_bits == 5;
  return coded_depth.floating_point && !stores_halves;
}

// Keeps references to the input, the frame info and the metadata, so it must not outlive them. The
// rectangle and the runner are copies.
class PlaneLoader {
 public:
  PlaneLoader(const FrameInput& input, const Rect& rect, const FrameEncodeInfo& info,
              const ImageMetadata& metadata, RunnerHandle runner)
      : input_(input), rect_(rect), info_(info), metadata_(metadata), runner_(runner) {}

  // Returns the extra channel that came with the colour, if any.
  ValueOrStatus<std::optional<size_t>> LoadColorPlanes(FramePlanes& planes) const {
    const VornPixelFormat format = input_.ColorFormat();
    // The pixel description holds just a pointer and a stride taken from the region, so the region
    // stays in scope until the last conversion, that of alpha, is done.
    const HeldRegion region = HeldRegion::OfColor(input_.Source(), rect_);
    VORN_TRY_ASSIGN(const InterleavedPixels pixels, Describe(region, format, metadata_.bit_depth));

    // For grey, channel 0 is converted and the other two planes are copied from it, so plane 0 has
    // to be filled first.
    const bool is_gray = info_.uses_image_channels && metadata_.color_encoding.IsGray();
    for (size_t c = 0; c < 3; ++c) {
      VORN_TRY(is_gray && c > 0 ? CopyPlane(planes.color[0], &planes.color[c])
                                : ConvertChannelToFloatPlane(pixels, c, runner_, planes.color[c]));
    }

    // Both the format and the metadata must have alpha. If either lacks it, nothing is returned
    // and the caller loads all extra channels separately.
    const std::optional<size_t> alpha =
        CarriesAlpha(format) ? metadata_.FindExtraChannel(ExtraChannelType::kAlpha) : std::nullopt;
    if (alpha) {
      InterleavedPixels alpha_pixels = pixels;
      // Alpha is the last interleaved sample. Its own bit depth decides about exact halves, since
      // it may store another kind of number than the colour does.
      alpha_pixels.exact_halves = NeedsExactHalves(metadata_.extra_channels[*alpha].bit_depth);
      VORN_TRY(ConvertChannelToFloatPlane(alpha_pixels, format.num_channels - 1, runner_,
                                          planes.extra_channels[*alpha]));
    }
    return alpha;
  }

  Status LoadExtraChannel(size_t index, FloatPlane& plane) const {
    const VornPixelFormat format = input_.ExtraFormat(index);
    const HeldRegion region = HeldRegion::OfExtraChannel(input_.Source(), index, rect_);
    VORN_TRY_ASSIGN(const InterleavedPixels pixels,
                    Describe(region, format, metadata_.extra_channels[index].bit_depth));
    // An extra channel has a buffer of its own, where its samples are channel 0.
    return ConvertChannelToFloatPlane(pixels, 0, runner_, plane);
  }

 private:
  ValueOrStatus<InterleavedPixels> Describe(const HeldRegion& region, const VornPixelFormat& format,
                                            const BitDepth& coded_depth) const {
    // A region without data ends the load here, before a conversion could read through the
    // pointer.
    VORN_REQUIRE(region.data() != nullptr);
    return InterleavedPixels{region.data(), region.row_stride(), format,
                             InputBitsPerSample(info_.bit_depth, coded_depth, format.data_type),
                             NeedsExactHalves(coded_depth)};
  }

  const FrameInput& input_;
  const Rect rect_;
  const FrameEncodeInfo& info_;
  const ImageMetadata& metadata_;
  const RunnerHandle runner_;
};

}  // namespace

ValueOrStatus<FramePlanes> LoadFramePlanes(const VornMemoryManager* memory, const FrameInput& input,
                                           const Rect& rect, const FrameEncodeInfo& info,
                                           const ImageMetadata& metadata, RunnerHandle runner) {
  VORN_REQUIRE(rect.FitsIn(input.width(), input.height()));
  FramePlanes planes;
  planes.extra_channels.resize(metadata.extra_channels.size());
  for (FloatPlane& plane : planes.extra_channels) {
    VORN_TRY_ASSIGN(plane, FloatPlane::Create(memory, rect.xsize, rect.ysize));
  }

  const PlaneLoader loader(input, rect, info, metadata, runner);
  std::optional<size_t> loaded_alpha;
  if (input.jpeg_data() == nullptr) {
    // Created with both sides rounded up to whole blocks, then set to the true size, so that the
    // loader fills just the rectangle and the spare room remains for padding.
    VORN_TRY_ASSIGN(planes.color, FloatImage::Create(memory, RoundUpTo(rect.xsize, kBlockDim),
                                                     RoundUpTo(rect.ysize, kBlockDim)));
    VORN_TRY(planes.color.SetSize(rect.xsize, rect.ysize));
    VORN_TRY_ASSIGN(loaded_alpha, loader.LoadColorPlanes(planes));
  }
  for (size_t i = 0; i < planes.extra_channels.size(); ++i) {
    // An empty optional differs from every index, so without interleaved alpha all channels are
    // loaded here.
    if (i != loaded_alpha) VORN_TRY(loader.LoadExtraChannel(i, planes.extra_channels[i]));
  }
  return planes;
}

}  // namespace vorn
