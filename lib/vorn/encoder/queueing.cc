/*
 * Turns pixels and boxes from the application into queue entries that are written later.
 * QueueFrame checks the input against the image and the settings, then takes one of two routes:
 * the fast lossless coder for plain frames at effort 1, or a QueuedFrame that keeps its settings
 * for the full encoder. Without streaming, the pixels are coded or detached from the caller before
 * the call returns. An entry is pushed only after the steps that can fail, so a failure leaves the
 * queue unchanged.
 */
#include "vorn/encoder/queueing.h"

#include <algorithm>

#include "vorn/encoder/encoder_error.h"

namespace vorn {
namespace {

// Whether the buffer's samples are, bit for bit, the values that the image stores.
bool HoldsStoredValues(const VornPixelFormat& format, const VornBitDepth& input_depth,
                       const BitDepth& depth) {
  const uint32_t bits = depth.bits_per_sample;
  if (depth.floating_point) {
    // Of the floating-point formats only half floats with 5 exponent bits match; other float
    // images take the ordinary route.
    return format.data_type == VORN_SAMPLE_FLOAT16 && bits == 16 && depth.exponent_bits == 5;
  }
  // Samples whose depth follows the pixel format span the whole range of their type. For a 10-bit
  // image they run to 65535 instead of 1023 and have to be scaled; at 8 or 16 bits the two ranges
  // are the same.
  const bool is_scaled = input_depth.type == VORN_BIT_DEPTH_FROM_PIXEL_FORMAT && bits % 8 != 0;
  // Up to 8 bits the samples must come in bytes, and from 9 to 16 in 16-bit words. A 10-bit image
  // in 16-bit samples passes if its input depth is not taken from the pixel format.
  return bits <= 16 && !is_scaled &&
         format.data_type == (bits <= 8 ? VORN_SAMPLE_UINT8 : VORN_SAMPLE_UINT16);
}

// Whether the buffer holds all channels of the image, at one depth and resolution.
bool HoldsAllChannels(const VornPixelFormat& format, const ImageMetadata& metadata) {
  // The counts must match exactly: an RGBA buffer needs one extra channel, an RGB buffer none. An
  // RGB buffer for an image with alpha would leave that channel without samples.
  if (metadata.extra_channels.size() != (CarriesAlpha(format) ? 1 : 0)) return false;
  return std::all_of(metadata.extra_channels.begin(), metadata.extra_channels.end(),
                     [&](const ExtraChannelInfo& channel) {
                       // The fast path is given a single depth and size for all channels, so alpha
                       // may not be subsampled or differ in depth.
                       return channel.type == ExtraChannelType::kAlpha && channel.dim_shift == 0 &&
                              channel.bit_depth == metadata.bit_depth;
                     });
}

bool CanUseFastLosslessPath(const FrameSettings& settings, const VornPixelFormat& format,
                            const ImageMetadata& metadata) {
  // The fast path receives no frame settings, so anything that would have to appear in the frame
  // header rules it out: a name, a crop or blending, downsampling, animation.
  const bool fits_fixed_header = settings.IsPlainLayer() && settings.name.empty() &&
                                 !settings.params.already_downsampled && !metadata.have_animation;
  return settings.lossless && settings.params.speed_tier == SpeedTierOfEffort(1) &&
         !settings.index_frame && fits_fixed_header && HoldsAllChannels(format, metadata) &&
         HoldsStoredValues(format, settings.bit_depth, metadata.bit_depth);
}

bool IsAcceptable(const EncodeJob& job, const FrameSettings& settings,
                  const VornPixelFormat& format) {
  const ImageDescription& image = job.image;
  if (!image.basic_info_set() || job.frames_closed || !IsValidPixelFormat(format)) return false;
  // One channel is grey and two are grey with alpha.
  const bool is_gray = format.num_channels < 3;
  if (is_gray != image.HasOneColorChannel()) return false;
  // The colour encoding may be set separately from the basic info, so the buffer has to agree with
  // both. Until it is set, the number of colour channels alone decides.
  if (image.color_set() && is_gray != image.metadata().color_encoding.IsGray()) return false;
  // The conversion to XYB does not keep the samples exactly, which contradicts a lossless frame.
  if (image.IsXyb() && (settings.lossless || settings.params.no_perceptual_tuning)) return false;
  // Alpha is stored as an extra channel, so the image must have declared one to receive it.
  if (CarriesAlpha(format) && image.NumExtraChannels() == 0) return false;
  return settings.HasValidBlending(image.NumExtraChannels());
}

Status QueueFastFrame(EncodeJob& job, const FrameInput& input, const VornPixelFormat& format,
                      bool streaming) {
  const FastSampleLayout layout{format.num_channels, job.image.metadata().bit_depth.bits_per_sample,
                                format.endianness == VORN_ENDIAN_BIG};
  EncoderQueueEntry entry;
  VORN_TRY_ASSIGN(entry.fast_frame,
                  PrepareLosslessFastPath({input.Source(), input.width(), input.height(), layout,
                                           /*one_shot=*/!input.has_caller_source()}));
  // Codes the pixels while the caller's memory is still valid. With streaming this is left to
  // Process, when the entry is written.
  if (!streaming) VORN_TRY(entry.fast_frame->CodeGroups(job.Runner()));
  job.queue.Push(std::move(entry));
  return Status::Ok();
}

VornEncoderError QueueOrdinaryFrame(VornEncoder& encoder, const FrameSettings& settings,
                                    FrameInput input, const VornPixelFormat& format,
                                    bool streaming) {
  // A source delivers every extra channel; a buffer at most the first alpha.
  const bool from_source = input.has_caller_source();
  // Detaching reads a source through the application's callbacks, so a failure there is reported
  // as misuse; with a plain buffer it is an internal error.
  if (!streaming && !input.DetachFromCaller().ok()) {
    return from_source ? VORN_ENC_ERR_MISUSE : VORN_ENC_ERR_INTERNAL;
  }
  const ImageDescription& image = encoder.job.image;
  EncoderQueueEntry entry;
  entry.frame = MakeQueuedFrame(encoder.memory, image, settings, std::move(input));
  VORN_ENC_REQUIRE(INTERNAL, entry.frame != nullptr);
  // The level as it stands now, which may still be -1 if the application has not chosen one.
  entry.frame->settings.params.codestream_level = encoder.job.codestream_level;
  std::vector<bool>& given = entry.frame->buffer_given;
  // MakeQueuedFrame marks every extra channel as missing; a source changes all these marks at
  // once.
  given.assign(given.size(), from_source);
  const std::optional<size_t> alpha = image.metadata().FindExtraChannel(ExtraChannelType::kAlpha);
  // With three extra channels and alpha as the second, an RGBA buffer gives {false, true, false};
  // the other two stay missing.
  if (alpha && CarriesAlpha(format)) given[*alpha] = true;
  encoder.job.queue.Push(std::move(entry));
  return VORN_ENC_ERR_NONE;
}

}  // namespace

std::optional<FrameInput> MakeFrameInput(const VornMemoryManager* memory,
                                         const ImageDescription& image,
                                         const FrameSettings& settings) {
  const VornFrameLayer& layer = settings.header.layer;
  uint32_t width = layer.have_crop ? layer.xsize : image.headers().XSize();
  uint32_t height = layer.have_crop ? layer.ysize : image.headers().YSize();
  if (settings.params.already_downsampled) {
    // The factor that the application applied cannot be left to the encoder.
    if (settings.params.resampling < 1) return std::nullopt;
    // Rounds up, so that a partial last column or row still has a sample: a width of 101 at a
    // factor of 2 gives 51.
    width = DivCeil(width, settings.params.resampling);
    height = DivCeil(height, settings.params.resampling);
  }
  if (width == 0 || height == 0) return std::nullopt;
  return FrameInput(memory, width, height, image.NumExtraChannels());
}

VornEncoderError QueueFrame(VornEncoder& encoder, const FrameSettings& settings, FrameInput input,
                            bool streaming) {
  EncodeJob& job = encoder.job;
  // Read before `input` is moved into the queue, because it is needed again at the end.
  const VornPixelFormat format = input.ColorFormat();
  VORN_ENC_REQUIRE(MISUSE, IsAcceptable(job, settings, format));
  if (CanUseFastLosslessPath(settings, format, job.image.metadata())) {
    VORN_ENC_REQUIRE(INTERNAL, QueueFastFrame(job, input, format, streaming).ok());
  } else {
    VORN_ENC_TRY(QueueOrdinaryFrame(encoder, settings, std::move(input), format, streaming));
  }
  // Once the headers are encoded the colour is fixed. Coming last, this also keeps a refused frame
  // from influencing the image's description.
  if (!job.headers_written) job.image.AssumeColorOf(format);
  return VORN_ENC_ERR_NONE;
}

ManagedPtr<QueuedFrame> MakeQueuedFrame(const VornMemoryManager& memory,
                                        const ImageDescription& image,
                                        const FrameSettings& settings, FrameInput input) {
  return MakeManaged<QueuedFrame>(memory, settings, std::move(input),
                                  std::vector<bool>(image.NumExtraChannels()));
}

ManagedPtr<QueuedBox> MakeQueuedBox(const VornMemoryManager& memory, BoxType type,
                                    std::initializer_list<ByteSpan> pieces, bool compress) {
  PaddedBytes contents(&memory);
  for (ByteSpan piece : pieces) {
    if (!contents.Append(piece).ok()) return nullptr;
  }
  return MakeManaged<QueuedBox>(memory, type, std::move(contents), compress);
}

// `box` must not be null, so the result of MakeQueuedBox has to be checked first.
void PushBox(EncodeJob& job, ManagedPtr<QueuedBox> box) {
  // The application may have compressed the box itself.
  const bool is_wrapped = box->type == kBrotliBox && box->contents.size() >= sizeof(BoxType);
  // A Brotli box begins with the type of the box it wraps, so Exif data that arrives compressed
  // still sets `has_exif_box`. Contents too short to hold a type count as a plain box.
  const BoxType type = is_wrapped ? LoadBoxType(box->contents.data()) : box->type;
  job.has_exif_box |= type == kExifBox;
  job.has_xmp_box |= type == kXmpBox;
  EncoderQueueEntry entry;
  entry.box = std::move(box);
  job.queue.Push(std::move(entry));
}

}  // namespace vorn
