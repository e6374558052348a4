/*
 * Drives the decoder's event loop over a whole file and gathers what it delivers in a DecodedFile.
 * Session applies the options, then calls VornDecoderProcessInput repeatedly and answers each
 * status with the input, buffer or query it calls for, until success, an error or a refused call
 * ends the loop. The buffers belong to the session or its result while the decoder writes into
 * them, so they have to stay in place until they are released or finished. Pixels afterwards reads
 * single samples back out of the raw bytes.
 */
#include "support/decode_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vorn/base/integer_math.h"
#include "vorn/base/pixel_format.h"
#include "vorn/base/status.h"

namespace vorn::test {
namespace {

// What pixel buffers start with, so that a sample that was never written stands out.
constexpr uint8_t kUnwritten = 0xEE;

size_t PixelBytes(const VornPixelFormat& format) {
  return format.num_channels * BytesPerSample(format.data_type);
}

// A half has 1 sign bit, 5 exponent bits and 10 mantissa bits. 0x3C00 has exponent 15 and mantissa
// 0, which gives 1024 * 2^-10 = 1. Exponent 0 has no implied leading bit, so 0x0001 gives 2^-24.
float HalfToFloat(uint32_t bits) {
  const int exponent = bits >> 10 & 31;
  const auto mantissa = static_cast<float>(bits & 1023);
  const float magnitude = exponent == 31  ? (mantissa == 0 ? INFINITY : NAN)
                          : exponent == 0 ? std::ldexp(mantissa, -24)
                                          : std::ldexp(1024 + mantissa, exponent - 25);
  return bits >> 15 ? -magnitude : magnitude;
}

Status Accepted(VornDecoderStatus status) {
  VORN_REQUIRE(status == VORN_DEC_SUCCESS);
  return Status::Ok();
}

// Makes one pass over one file. The decoder, the file's bytes and the options are borrowed and
// must outlive it. Run moves the result out, so it is good for one call.
class Session {
 public:
  Session(VornDecoder* dec, ByteSpan file, const DecodeOptions& options)
      : dec_(dec), unread_(file), options_(options) {}

  DecodedFile Run() {
    if (!Configure().ok()) return {};
    for (;;) {
      const VornDecoderStatus status = VornDecoderProcessInput(dec_);
      if (options_.observer) options_.observer(dec_, status);
      // Relies on the numbering of the statuses: the requests for input and buffers have to lie
      // below VORN_DEC_BASIC_INFO.
      if (status >= VORN_DEC_BASIC_INFO) result_.events.push_back(status);
      // The result starts as VORN_DEC_ERROR and changes only here, so a refused answer ends as an
      // error as well.
      if (status == VORN_DEC_SUCCESS) result_.status = status;
      if (status == VORN_DEC_SUCCESS || status == VORN_DEC_ERROR || !Answer(status).ok()) break;
    }
    // No later VORN_DEC_BOX comes to collect the last box, so its bytes are taken here, after a
    // failure too.
    CollectBoxContent();
    return std::move(result_);
  }

 private:
  Status Configure() {
    int events = VORN_DEC_BASIC_INFO | VORN_DEC_COLOR_ENCODING | VORN_DEC_PREVIEW_READY |
                 VORN_DEC_FRAME | VORN_DEC_IMAGE_READY;
    if (options_.boxes) events |= VORN_DEC_BOX;
    if (options_.restore_jpeg) events |= VORN_DEC_JPEG_READY;
    if (options_.progressive_detail != VORN_DETAIL_NONE) {
      events |= VORN_DEC_PROGRESS_STEP;
      VORN_TRY(Accepted(VornDecoderSetProgressiveDetail(dec_, options_.progressive_detail)));
    }
    if (options_.cms != nullptr) VORN_TRY(Accepted(VornDecoderSetCms(dec_, *options_.cms)));
    // The list is built before the loop looks at it, so all these calls are made, in this order,
    // even if an early one is refused.
    for (const VornDecoderStatus status : {
             VornDecoderSubscribeEvents(dec_, events),
             VornDecoderSetParallelRunner(dec_, options_.runner.run, options_.runner.opaque),
             VornDecoderSetKeepOrientation(dec_, options_.keep_orientation),
             VornDecoderSetUnpremultiplyAlpha(dec_, options_.unpremultiply_alpha),
             VornDecoderSetRenderSpotcolors(dec_, options_.render_spot_colors),
             VornDecoderSetCoalescing(dec_, options_.coalescing),
             VornDecoderSetDesiredIntensityTarget(dec_, options_.desired_intensity_target),
             VornDecoderSetDecompressBoxes(dec_, options_.decompress_boxes),
         }) {
      VORN_TRY(Accepted(status));
    }
    VornDecoderSkipFrames(dec_, options_.skip_frames);
    return GiveInput();
  }

  Status Answer(VornDecoderStatus status) {
    switch (status) {
      case VORN_DEC_NEEDS_INPUT:
        // The status is ignored, so a flush that has nothing to show does not end the decode.
        if (options_.flush_on_input) VornDecoderFlushImage(dec_);
        return GiveInput();
      case VORN_DEC_BASIC_INFO:
        return ReadBasicInfo();
      case VORN_DEC_COLOR_ENCODING:
        return ReadColor();
      case VORN_DEC_NEEDS_PREVIEW_BUFFER:
        return GivePreviewBuffer();
      case VORN_DEC_FRAME:
        return ReadFrameHeader();
      case VORN_DEC_NEEDS_IMAGE_BUFFER:
        return GiveImageBuffers();
      case VORN_DEC_PROGRESS_STEP:
        return KeepProgressStep();
      case VORN_DEC_IMAGE_READY:
        // The release returns the number of unused bytes: 60000 left of 65536 means a JPEG of 5536
        // bytes. Without a JPEG buffer the result is empty, and the release has to return 0.
        result_.jpeg.resize(result_.jpeg.size() - VornDecoderReleaseJPEGBuffer(dec_));
        return Status::Ok();
      case VORN_DEC_JPEG_READY:
        return GiveJpegBuffer(options_.jpeg_buffer_size);
      case VORN_DEC_JPEG_BUFFER_FULL:
        // A buffer that is too small must come back entirely unused, so nothing has to be carried
        // over into the one of twice the size. The first size must not be 0, as doubling would
        // never enlarge it.
        VORN_REQUIRE(VornDecoderReleaseJPEGBuffer(dec_) == result_.jpeg.size());
        return GiveJpegBuffer(result_.jpeg.size() * 2);
      case VORN_DEC_BOX:
        // Has to come before ReadBoxHeader adds an entry, because the bytes go to the last box in
        // the list.
        CollectBoxContent();
        VORN_TRY(ReadBoxHeader());
        return GiveBoxBuffer();
      case VORN_DEC_BOX_BUFFER_FULL:
        CollectBoxContent();
        return GiveBoxBuffer();
      default:
        return Status::Ok();
    }
  }

  Status GiveInput() {
    ByteSpan window = unread_;
    if (options_.piece_size == 0) {
      unread_ = {};
    } else {
      // The leftover bytes of the old window lie directly before `unread_` in the file, so
      // stepping back from its start reaches them. With 10 left over and pieces of 50, the next
      // window has 60 bytes. The release also has to precede the assignment to `piece_`, which
      // frees the memory the decoder was reading.
      const size_t kept = VornDecoderReleaseInput(dec_);
      const size_t added = std::min(options_.piece_size, unread_.size());
      piece_ = Bytes(unread_.begin() - kept, unread_.begin() + added);
      unread_ = unread_.subspan(added);
      window = piece_;
    }
    VORN_TRY(Accepted(VornDecoderSetInput(dec_, window.data(), window.size())));
    // Closed together with the last bytes, so that the decoder knows nothing follows them.
    if (unread_.empty()) VornDecoderCloseInput(dec_);
    return Status::Ok();
  }

  Status ReadBasicInfo() {
    VORN_TRY(Accepted(VornDecoderGetBasicInfo(dec_, &result_.info)));
    for (size_t i = 0; i < result_.info.num_extra_channels; ++i) {
      VornExtraChannelInfo& info = result_.extra_channels.emplace_back();
      VORN_TRY(Accepted(VornDecoderGetExtraChannelInfo(dec_, i, &info)));
      std::string& name = result_.extra_channel_names.emplace_back(info.name_length, '?');
      // The size includes the terminating zero, for which a std::string has room just past its
      // last character.
      VORN_TRY(Accepted(VornDecoderGetExtraChannelName(dec_, i, name.data(), name.size() + 1)));
    }
    return Status::Ok();
  }

  Bytes IccProfile(VornColorProfileKind kind) const {
    // Stays 0 if the query sets nothing, which then yields an empty profile.
    size_t size = 0;
    VornDecoderGetICCProfileSize(dec_, kind, &size);
    Bytes profile(size);
    VornDecoderGetColorAsICCProfile(dec_, kind, profile.data(), size);
    return profile;
  }

  Status ReadColor() {
    const Bytes& icc = options_.output_icc;
    // The output profile is set before the profiles are read, so that those for the pixels reflect
    // the request.
    if (options_.output_encoding != nullptr || !icc.empty()) {
      VORN_TRY(Accepted(VornDecoderSetOutputColorProfile(
          dec_, options_.output_encoding, icc.empty() ? nullptr : icc.data(), icc.size())));
    }
    result_.original_icc = IccProfile(VORN_PROFILE_FOR_ORIGINAL);
    result_.pixel_icc = IccProfile(VORN_PROFILE_FOR_PIXELS);
    result_.has_pixel_encoding = VornDecoderGetColorAsEncodedProfile(dec_, VORN_PROFILE_FOR_PIXELS,
                                                                     &result_.pixel_encoding) == 0;
    return Status::Ok();
  }

  Status ReadFrameHeader() {
    // The image buffers and progress steps that follow go to the last entry, so each frame event
    // has to add one first.
    DecodedFrame& frame = result_.frames.emplace_back();
    VORN_TRY(Accepted(VornDecoderGetFrameHeader(dec_, &frame.header)));
    frame.name.resize(frame.header.name_length);
    VORN_TRY(Accepted(VornDecoderGetFrameName(dec_, frame.name.data(), frame.name.size() + 1)));
    for (size_t i = 0; i < result_.info.num_extra_channels; ++i) {
      VornBlendInfo& blending = frame.extra_blending.emplace_back();
      VORN_TRY(Accepted(VornDecoderGetExtraChannelBlendInfo(dec_, i, &blending)));
    }
    return Status::Ok();
  }

  VornPixelFormat ColorFormat() const {
    VornPixelFormat format = options_.format;
    // Needs the basic info to have been read. A gray image with alpha gives 1 + 1 = 2 channels.
    if (format.num_channels == 0) {
      format.num_channels = result_.info.color_channels + (result_.info.alpha_bits > 0 ? 1 : 0);
    }
    return format;
  }

  Status GivePreviewBuffer() {
    VornFrameHeader header;
    VORN_TRY(Accepted(VornDecoderGetFrameHeader(dec_, &header)));
    const VornPixelFormat format = ColorFormat();
    size_t size;
    VORN_TRY(Accepted(VornDecoderPreviewOutBufferSize(dec_, &format, &size)));
    result_.preview = {header.layer.xsize, header.layer.ysize, format, Bytes(size, kUnwritten)};
    return Accepted(
        VornDecoderSetPreviewOutBuffer(dec_, &format, result_.preview.bytes.data(), size));
  }

  Status GiveImageBuffers() {
    DecodedFrame& frame = result_.frames.back();
    const VornFrameLayer& layer = frame.header.layer;
    VornPixelFormat format = ColorFormat();
    size_t size;
    VORN_TRY(Accepted(VornDecoderImageOutBufferSize(dec_, &format, &size)));
    frame.color = {layer.xsize, layer.ysize, format, Bytes(size, kUnwritten)};
    // The callback receives the address of `frame.color`, so `result_.frames` must not gain an
    // entry, which could move it, before this frame is done.
    VORN_TRY(Accepted(
        options_.use_callback
            ? VornDecoderSetImageOutCallback(dec_, &format, StoreRun, &frame.color)
            : VornDecoderSetImageOutBuffer(dec_, &format, frame.color.bytes.data(), size)));
    VORN_TRY(Accepted(VornDecoderSetImageOutBitDepth(dec_, &options_.bit_depth)));

    format.num_channels = 1;
    if (options_.extra_channels) frame.extra_channels.resize(result_.info.num_extra_channels);
    for (uint32_t i = 0; i < frame.extra_channels.size(); ++i) {
      VORN_TRY(Accepted(VornDecoderExtraChannelBufferSize(dec_, &format, &size, i)));
      Pixels& pixels = frame.extra_channels[i];
      pixels = {layer.xsize, layer.ysize, format, Bytes(size, kUnwritten)};
      VORN_TRY(
          Accepted(VornDecoderSetExtraChannelBuffer(dec_, &format, pixels.bytes.data(), size, i)));
    }
    return Status::Ok();
  }

  // The target depends on x and y alone, so runs may come in any order. For rows of 10 pixels with
  // 12 bytes each and no padding, x = 2, y = 1 lands at byte 120 + 24 = 144.
  static void StoreRun(void* opaque, size_t x, size_t y, size_t count, const void* run) {
    Pixels& pixels = *static_cast<Pixels*>(opaque);
    const size_t pixel_bytes = PixelBytes(pixels.format);
    std::memcpy(&pixels.bytes[y * pixels.Stride() + x * pixel_bytes], run, count * pixel_bytes);
  }

  // Frames that are only decoded for reference have steps too, but nothing to show them in.
  Status KeepProgressStep() {
    if (VornDecoderFlushImage(dec_) != VORN_DEC_SUCCESS) return Status::Ok();
    DecodedFrame& frame = result_.frames.back();
    // Stores a copy of the pixels, since later passes go on writing to `frame.color`.
    frame.steps.push_back({VornDecoderGetIntendedDownsamplingRatio(dec_), frame.color});
    return Status::Ok();
  }

  Status GiveJpegBuffer(size_t size) {
    // Frees the previous buffer, so the decoder must have released that one already.
    result_.jpeg = Bytes(size);
    return Accepted(VornDecoderSetJPEGBuffer(dec_, result_.jpeg.data(), size));
  }

  Status ReadBoxHeader() {
    DecodedBox& box = result_.boxes.emplace_back();
    box.type.resize(sizeof(VornBoxType));
    VORN_TRY(Accepted(VornDecoderGetBoxType(dec_, box.type.data(), options_.decompress_boxes)));
    return Accepted(VornDecoderGetBoxSizeRaw(dec_, &box.raw_size));
  }

  Status GiveBoxBuffer() {
    box_buffer_.resize(options_.box_buffer_size);
    return Accepted(VornDecoderSetBoxBuffer(dec_, box_buffer_.data(), box_buffer_.size()));
  }

  void CollectBoxContent() {
    // An empty buffer means that the decoder holds none, as before the first box and after each
    // collection. Contents are appended, so 10000 bytes through a buffer of 4096 arrive as 4096,
    // 4096 and 1808.
    if (box_buffer_.empty()) return;
    Bytes& content = result_.boxes.back().content;
    content.insert(content.end(), box_buffer_.begin(),
                   box_buffer_.end() - VornDecoderReleaseBoxBuffer(dec_));
    box_buffer_.clear();
  }

  VornDecoder* const dec_;
  ByteSpan unread_;
  const DecodeOptions& options_;
  Bytes piece_;
  Bytes box_buffer_;
  DecodedFile result_;
};

}  // namespace

size_t Pixels::Stride() const {
  // An alignment of 0 counts as 1, which packs the rows. A row of 30 bytes with alignment 16 takes
  // 32.
  return RoundUpTo(xsize * PixelBytes(format), std::max<size_t>(format.align, 1));
}

float Pixels::At(size_t x, size_t y, size_t channel) const {
  const size_t size = BytesPerSample(format.data_type);
  const uint8_t* const sample = &bytes[y * Stride() + (x * format.num_channels + channel) * size];
  uint32_t bits = 0;
  for (size_t i = 0; i < size; ++i) {
    // Puts the most significant byte first: 0x34, 0x12 in little-endian order gives 0x1234.
    // VORN_ENDIAN_NATIVE takes the little-endian path, which presumes such a host.
    bits = bits << 8 | sample[format.endianness == VORN_ENDIAN_BIG ? i : size - 1 - i];
  }
  if (format.data_type == VORN_SAMPLE_FLOAT32) return BitCast<float>(bits);
  return format.data_type == VORN_SAMPLE_FLOAT16 ? HalfToFloat(bits) : static_cast<float>(bits);
}

std::vector<float> Pixels::Samples() const {
  std::vector<float> samples;
  for (size_t y = 0; y < ysize; ++y) {
    for (size_t x = 0; x < xsize; ++x) {
      for (size_t c = 0; c < format.num_channels; ++c) samples.push_back(At(x, y, c));
    }
  }
  return samples;
}

DecodedFile DecodeFile(ByteSpan file, const DecodeOptions& options) {
  VornDecoder* const decoder = VornDecoderCreate(options.memory);
  if (decoder == nullptr) return {};
  DecodedFile decoded = DecodeFileWith(decoder, file, options);
  VornDecoderDestroy(decoder);
  return decoded;
}

DecodedFile DecodeFileWith(VornDecoder* decoder, ByteSpan file, const DecodeOptions& options) {
  return Session(decoder, file, options).Run();
}

}  // namespace vorn::test
