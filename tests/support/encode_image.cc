/*
 * Encodes pictures and JPEG files through the public encoder interface and returns the bytes or an
 * error code. A picture is first described to the encoder and its frame options set; its pixels
 * then go in as whole buffers or through PictureSource, and the output comes back through
 * CollectOutput or an OutputRecorder. These two helper classes also hold the encoder to its side
 * of the contract, aborting the process on a region out of bounds or on a write out of turn.
 * MakePhoto draws synthetic pictures from a seed.
 */
#include "support/encode_image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "vorn/base/integer_math.h"

namespace vorn::test {
namespace {

size_t SampleBytes(const VornPixelFormat& format) {
  return format.data_type == VORN_SAMPLE_UINT8     ? 1
         : format.data_type == VORN_SAMPLE_FLOAT32 ? 4
                                                   : 2;
}

uint32_t ExponentBits(const VornPixelFormat& format) {
  return format.data_type == VORN_SAMPLE_FLOAT32   ? 8
         : format.data_type == VORN_SAMPLE_FLOAT16 ? 5
                                                   : 0;
}

// An even channel count means that the last one is alpha: 2 is gray with alpha, 4 is RGB with
// alpha. The result, 0 or 1, serves both as a count and as the index of the first extra channel
// after alpha.
uint32_t NumAlphas(const Picture& picture) { return picture.format.num_channels % 2 == 0; }

// `significance` counts from the least significant byte, so Get and Set need not know the byte
// order. In a 16-bit big-endian sample, significance 0 is the second byte; native order is laid
// out as little-endian.
size_t ByteOffset(const Picture& picture, size_t x, size_t y, size_t c, size_t significance) {
  const size_t bytes = SampleBytes(picture.format);
  const bool big = picture.format.endianness == VORN_ENDIAN_BIG;
  return y * picture.Stride() + x * picture.BytesPerPixel() + c * bytes +
         (big ? bytes - 1 - significance : significance);
}

// Rises from 0 to 1 and falls back over `period`.
float Wave(size_t t, size_t period) {
  // With a period of 10, t = 3 gives 0.6, t = 5 gives 1 and t = 8 gives 0.4.
  return 2.0f * std::min(t % period, period - t % period) / period;
}

bool Ok(VornEncoderStatus status) { return status == VORN_ENC_SUCCESS; }

bool DescribeImage(VornEncoder* enc, const Picture& picture, const EncodeSettings& settings) {
  VornBasicInfo info = settings.info.value_or(BasicInfoOf(picture, !settings.lossless));
  // Replaces the count even in an info from the caller, so that it matches the pictures that will
  // be passed.
  info.num_extra_channels = NumAlphas(picture) + settings.extra_channels.size();
  if (!Ok(VornEncoderSetBasicInfo(enc, &info))) return false;
  for (size_t i = 0; i < settings.extra_channels.size(); ++i) {
    VornExtraChannelInfo channel;
    VornEncoderInitExtraChannelInfo(VORN_CHANNEL_DEPTH, &channel);
    channel.bits_per_sample = 8 * SampleBytes(settings.extra_channels[i].format);
    channel.exp_bits = ExponentBits(settings.extra_channels[i].format);
    // A given info replaces the derived one as a whole, its channel type and depth included.
    if (i < settings.extra_infos.size()) channel = settings.extra_infos[i];
    if (!Ok(VornEncoderSetExtraChannelInfo(enc, NumAlphas(picture) + i, &channel))) return false;
  }
  // An ICC profile takes precedence over `settings.color`, which takes precedence over sRGB.
  if (!settings.icc.empty()) {
    return Ok(VornEncoderSetICCProfile(enc, settings.icc.data(), settings.icc.size()));
  }
  VornColorEncoding color;
  VornColorEncodingSetToSRGB(&color, info.color_channels == 1);
  return Ok(VornEncoderSetColorEncoding(enc, settings.color ? &*settings.color : &color));
}

VornEncoderFrameSettings* MakeFrameSettings(VornEncoder* enc, const EncodeSettings& settings) {
  VornEncoderAllowExpertOptions(enc);
  VornEncoderFrameSettings* frame = VornEncoderFrameSettingsCreate(enc, nullptr);
  if (frame == nullptr) return nullptr;
  const VornBitDepth depth{settings.samples_at_image_depth ? VORN_BIT_DEPTH_FROM_CODESTREAM
                                                           : VORN_BIT_DEPTH_FROM_PIXEL_FORMAT,
                           0, 0};
  VornEncoderCollectStats(frame, settings.stats);
  // The chain stops at the first refusal, and so do the loops below, so no later call can blur the
  // error that Failure reads.
  bool ok = Ok(VornEncoderSetParallelRunner(enc, settings.runner.run, settings.runner.opaque)) &&
            Ok(VornEncoderSetFrameLossless(frame, settings.lossless)) &&
            Ok(VornEncoderSetFrameDistance(frame, settings.distance)) &&
            Ok(VornEncoderSetFrameBitDepth(frame, &depth)) &&
            Ok(VornEncoderFrameSettingsSetOption(frame, VORN_OPTION_EFFORT, settings.effort));
  for (const auto& [option, value] : settings.options) {
    ok = ok && Ok(VornEncoderFrameSettingsSetOption(frame, option, value));
  }
  for (const auto& [option, value] : settings.float_options) {
    ok = ok && Ok(VornEncoderFrameSettingsSetFloatOption(frame, option, value));
  }
  return ok ? frame : nullptr;
}

// Some refusals store no reason.
EncodeResult Failure(const VornEncoder* enc) {
  // A null encoder is reported as an internal error, so callers can pass on a failed creation
  // without a check of their own.
  const bool has_reason = enc != nullptr && VornEncoderGetError(enc) != VORN_ENC_ERR_NONE;
  return {has_reason ? VornEncoderGetError(enc) : VORN_ENC_ERR_INTERNAL, {}};
}

EncodeResult Finish(VornEncoder* enc) {
  // The input has to be closed before the output is collected, since the stream can end only when
  // no more frames can follow.
  VornEncoderCloseInput(enc);
  std::optional<std::vector<uint8_t>> bytes = CollectOutput(enc);
  return bytes ? EncodeResult{VORN_ENC_ERR_NONE, std::move(*bytes)} : Failure(enc);
}

}  // namespace

Picture::Picture(size_t width, size_t height, uint32_t channels, VornSampleType type)
    : xsize(width), ysize(height), format{channels, type, VORN_ENDIAN_NATIVE, 0} {
  bytes.resize(Stride() * ysize);
}

size_t Picture::BytesPerPixel() const { return format.num_channels * SampleBytes(format); }

// Returns the sample's bit pattern, not its value: 1.0 as a 32-bit float reads as 0x3F800000. Set
// is the inverse and drops bits beyond the sample's width.
uint32_t Picture::Get(size_t x, size_t y, size_t c) const {
  uint32_t bits = 0;
  for (size_t i = 0; i < SampleBytes(format); ++i) {
    bits |= uint32_t{bytes[ByteOffset(*this, x, y, c, i)]} << (8 * i);
  }
  return bits;
}

void Picture::Set(size_t x, size_t y, size_t c, uint32_t bits) {
  for (size_t i = 0; i < SampleBytes(format); ++i) {
    bytes[ByteOffset(*this, x, y, c, i)] = static_cast<uint8_t>(bits >> (8 * i));
  }
}

Picture MakePhoto(size_t xsize, size_t ysize, uint32_t channels, VornSampleType type, uint32_t bits,
                  uint64_t seed) {
  Picture picture(xsize, ysize, channels, type);
  Random random(seed);
  for (size_t y = 0; y < ysize; ++y) {
    for (size_t x = 0; x < xsize; ++x) {
      // The integer divisions cut the picture into bands of 29 rows with slanted tiles 37 pixels
      // wide, of which every third is textured. At (40, 6) the sum is 42 / 37 + 0 = 1, so there is
      // no texture; at (0, 0) it is 0, so there is.
      const bool on_tile = ((x + y / 3) / 37 + y / 29) % 3 == 0;
      const float texture = on_tile ? 0.2f + 0.1f * Wave(x * x / 16 + 3 * y, 23) : 0;
      // The noise is drawn once per pixel, in raster order, and shared by its channels. Changing
      // the number or order of draws changes the picture for a given seed.
      const float light = 0.3f * Wave(x + y / 2 + seed, 211) + texture + random.Float(0, 0.02f);
      for (size_t c = 0; c < channels; ++c) {
        // The parts reach at most 0.05 + 0.3 + 0.3 + 0.02 + 0.3 = 0.97, so no clamping is needed
        // before the scaling.
        const float value = 0.05f + light + 0.3f * Wave(x * c / 2 + y + 50 * c, 157 + 40 * c);
        // Integers are scaled to `bits` bits and rounded: 0.5 at 8 bits is 127.5 + 0.5 = 128. With
        // fewer bits than the type has, the value sits in the low ones.
        picture.Set(x, y, c,
                    type == VORN_SAMPLE_FLOAT32
                        ? BitCast<uint32_t>(value)
                        : static_cast<uint32_t>(value * LowBitsMask(bits) + 0.5f));
      }
    }
  }
  return picture;
}

VornBasicInfo BasicInfoOf(const Picture& picture, bool xyb) {
  VornBasicInfo info;
  VornEncoderInitBasicInfo(&info);
  info.xsize = picture.xsize;
  info.ysize = picture.ysize;
  info.original_profile = !xyb;
  info.bits_per_sample = 8 * SampleBytes(picture.format);
  info.exp_bits = ExponentBits(picture.format);
  info.num_extra_channels = NumAlphas(picture);
  info.color_channels = picture.format.num_channels - info.num_extra_channels;
  // The count is 0 or 1 here, so without alpha both depths come out as 0.
  info.alpha_bits = info.num_extra_channels * info.bits_per_sample;
  info.alpha_exp_bits = info.num_extra_channels * info.exp_bits;
  return info;
}

const Picture* PictureSource::Extra(size_t index) const {
  // If the colour picture has alpha, that is extra channel 0 and has no picture of its own. Index
  // 0 then wraps round to the largest size_t, fails the bound and gives null.
  const size_t i = index - NumAlphas(color_);
  return i < extra_.size() ? &extra_[i] : nullptr;
}

const void* PictureSource::Copy(const Picture* picture, size_t x, size_t y, size_t width,
                                size_t height, size_t* stride) {
  // A missing picture does not count as a request. With `failing_from_` at 2, the first two
  // requests succeed and the later ones are refused.
  if (picture == nullptr || requests_++ >= failing_from_) return nullptr;
  if (x + width > picture->xsize || y + height > picture->ysize) std::abort();
  *stride = width * picture->BytesPerPixel();
  // Each region is a packed heap block of its exact size, which the encoder must give back through
  // the release callback.
  auto* region = new uint8_t[*stride * height];
  for (size_t row = 0; row < height; ++row) {
    const size_t offset = (y + row) * picture->Stride() + x * picture->BytesPerPixel();
    std::memcpy(region + row * *stride, &picture->bytes[offset], *stride);
  }
  ++held_;
  return region;
}

VornChunkedFrameInputSource PictureSource::Callbacks() {
  // Being static, `self` can be used in the lambdas without a capture, which would keep them from
  // converting to function pointers. The source itself travels as `opaque`, so it must stay in
  // place while the encoder uses it.
  static constexpr auto self = [](void* opaque) { return static_cast<PictureSource*>(opaque); };
  return {this,
          [](void* opaque, VornPixelFormat* format) { *format = self(opaque)->color_.format; },
          [](void* opaque, size_t x, size_t y, size_t width, size_t height, size_t* stride) {
            return self(opaque)->Copy(&self(opaque)->color_, x, y, width, height, stride);
          },
          [](void* opaque, size_t index, VornPixelFormat* format) {
            // Alpha is interleaved with the colour samples, so it reports the colour picture's
            // format.
            const Picture* extra = self(opaque)->Extra(index);
            *format = (extra ? *extra : self(opaque)->color_).format;
          },
          [](void* opaque, size_t index, size_t x, size_t y, size_t width, size_t height,
             size_t* stride) {
            return self(opaque)->Copy(self(opaque)->Extra(index), x, y, width, height, stride);
          },
          [](void* opaque, const void* region) {
            --self(opaque)->held_;
            delete[] static_cast<const uint8_t*>(region);
          }};
}

void* OutputRecorder::Acquire(size_t* size) {
  if (!lent_.empty()) std::abort();
  if (requests_++ >= failing_from_) return nullptr;
  // The size ignores what the encoder asked for in `*size`, so it has to cope with less. It is at
  // least 1, because an empty `lent_` means that nothing is lent.
  lent_ = std::vector<uint8_t>(1 + random_.Below(max_buffer_));
  *size = lent_.size();
  return lent_.data();
}

void OutputRecorder::Return(size_t written) {
  // Bytes before `final_position_` have been declared finished, so even an empty write that starts
  // below it aborts.
  if (lent_.empty() || written > lent_.size() || position_ < final_position_) std::abort();
  // A seek past the end leaves a gap that shows as 0xEE until it is filled. With 100 bytes held,
  // writing 10 at position 120 gives 130, of which 100 to 119 are filler; writing further back
  // never shortens the output.
  bytes_.resize(std::max(bytes_.size(), position_ + written), 0xEE);
  std::copy_n(lent_.begin(), written, bytes_.begin() + position_);
  position_ += written;
  lent_.clear();
}

VornEncoderOutputProcessor OutputRecorder::Callbacks() {
  static constexpr auto self = [](void* opaque) { return static_cast<OutputRecorder*>(opaque); };
  VornEncoderOutputProcessor processor = {
      this, [](void* opaque, size_t* size) { return self(opaque)->Acquire(size); },
      [](void* opaque, size_t written) { self(opaque)->Return(written); },
      [](void* opaque, uint64_t position) { self(opaque)->position_ = position; },
      [](void* opaque, uint64_t position) { self(opaque)->final_position_ = position; }};
  if (!can_seek_) processor.seek = nullptr;
  return processor;
}

std::optional<std::vector<uint8_t>> CollectOutput(VornEncoder* enc, size_t room) {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> buffer(room);
  for (;;) {
    uint8_t* next = buffer.data();
    size_t avail = room;
    const VornEncoderStatus status = VornEncoderProcessOutput(enc, &next, &avail);
    if (status == VORN_ENC_ERROR) return std::nullopt;
    // `next` has moved past what was written, so only that part is kept and the next round gets
    // the whole buffer again. On an error, the bytes gathered so far are dropped.
    bytes.insert(bytes.end(), buffer.data(), next);
    if (status == VORN_ENC_SUCCESS) return bytes;
  }
}

VornEncoderFrameSettings* Configure(VornEncoder* enc, const Picture& picture,
                                    const EncodeSettings& settings) {
  if (enc == nullptr || !DescribeImage(enc, picture, settings)) return nullptr;
  VornEncoderFrameSettings* frame = MakeFrameSettings(enc, settings);
  // Testing `frame` first lets a refusal in MakeFrameSettings fall through to the null return.
  for (size_t i = 0; frame && i < NumAlphas(picture) + settings.extra_channels.size(); ++i) {
    if (!Ok(VornEncoderSetExtraChannelDistance(frame, i, settings.extra_distance))) return nullptr;
  }
  return frame;
}

bool AddPicture(VornEncoderFrameSettings* frame, const Picture& picture,
                const EncodeSettings& settings) {
  bool ok = Ok(
      VornEncoderAddImageFrame(frame, &picture.format, picture.bytes.data(), picture.bytes.size()));
  // Alpha went in with the colour pixels above, so separate buffers start at the index after it.
  uint32_t index = NumAlphas(picture);
  for (const Picture& extra : settings.extra_channels) {
    ok = ok && Ok(VornEncoderSetExtraChannelBuffer(frame, &extra.format, extra.bytes.data(),
                                                   extra.bytes.size(), index++));
  }
  return ok;
}

EncodeResult EncodeImage(const Picture& picture, const EncodeSettings& settings) {
  const EncoderPtr owner = MakeEncoder(settings.memory);
  VornEncoder* enc = owner.get();
  VornEncoderFrameSettings* frame = Configure(enc, picture, settings);
  if (frame == nullptr) return Failure(enc);
  if (settings.route == EncodeRoute::kBuffers) {
    return AddPicture(frame, picture, settings) ? Finish(enc) : Failure(enc);
  }

  const bool to_buffer = settings.route == EncodeRoute::kChunkedToBuffer;
  OutputRecorder output(settings.route == EncodeRoute::kChunkedToSeekingProcessor);
  if (!to_buffer && !Ok(VornEncoderSetOutputProcessor(enc, output.Callbacks())))
    return Failure(enc);
  PictureSource source(picture, settings.extra_channels);
  const bool ok = Ok(VornEncoderAddChunkedFrame(frame, VORN_TRUE, source.Callbacks()));
  // Regions have to be back when the call returns, whether it succeeded or not, because `source`
  // lives only in this function.
  if (source.held_regions() != 0) std::abort();
  if (!ok) return Failure(enc);
  // With a processor, the output has already been delivered during the frame call, so there is
  // nothing left to collect.
  return to_buffer ? Finish(enc) : EncodeResult{VORN_ENC_ERR_NONE, output.bytes()};
}

EncodeResult EncodeJpeg(ByteSpan jpeg, const EncodeSettings& settings) {
  const EncoderPtr owner = MakeEncoder(settings.memory);
  VornEncoder* enc = owner.get();
  // The image is not described here, so the settings for basic info, colour, extra channels and
  // route have no effect on a JPEG.
  VornEncoderFrameSettings* frame = enc ? MakeFrameSettings(enc, settings) : nullptr;
  const bool ok = frame != nullptr && Ok(VornEncoderStoreJPEGMetadata(enc, VORN_TRUE)) &&
                  Ok(VornEncoderAddJPEGFrame(frame, jpeg.data(), jpeg.size()));
  return ok ? Finish(enc) : Failure(enc);
}

}  // namespace vorn::test
