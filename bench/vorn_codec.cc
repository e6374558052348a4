/*
 * Drives the Vorn encoder and decoder in the ways the benchmark measures: whole images, chunked
 * input with seekable output, decoding by callback, and JPEG files. An encode sets up an encoder,
 * adds one frame and then either pulls the output through Collect or has it delivered into a
 * SeekableFile. A decode runs in two steps, first to the point where a place for the output is
 * needed, then to the end. Statuses go through Check, so an unexpected one ends the program.
 */
#include "vorn_codec.h"

#include <vorn/decode.h>
#include <vorn/encode.h>
#include <vorn/thread_parallel_runner.h>

#include <algorithm>
#include <memory>

namespace bench {
namespace {

constexpr VornPixelFormat kRgb = {3, VORN_SAMPLE_UINT8, VORN_ENDIAN_NATIVE, 0};
constexpr size_t kOutputChunk = 65536;

void Check(VornEncoderStatus status) { Require(status != VORN_ENC_ERROR, "encode with Vorn"); }
// Demands one exact status, so a decoder that stops early or for another reason counts as failed.
void Check(VornDecoderStatus status, VornDecoderStatus expected = VORN_DEC_SUCCESS) {
  Require(status == expected, "decode with Vorn");
}

auto MakeEncoder(void* pool) {
  std::unique_ptr<VornEncoder, decltype(&VornEncoderDestroy)> enc(VornEncoderCreate(nullptr),
                                                                  VornEncoderDestroy);
  if (pool) Check(VornEncoderSetParallelRunner(enc.get(), VornThreadParallelRunner, pool));
  return enc;
}

VornEncoderFrameSettings* Describe(VornEncoder* enc, const RgbImage& image, VornMode mode) {
  VornBasicInfo info;
  VornEncoderInitBasicInfo(&info);
  info.xsize = image.width;
  info.ysize = image.height;
  info.original_profile = mode.lossless;
  Check(VornEncoderSetBasicInfo(enc, &info));
  VornEncoderFrameSettings* settings = VornEncoderFrameSettingsCreate(enc, nullptr);
  Check(VornEncoderSetFrameLossless(settings, mode.lossless));
  Check(VornEncoderFrameSettingsSetOption(settings, VORN_OPTION_EFFORT, mode.effort));
  return settings;
}

// Pulls up to 64 KiB at a time until the encoder reports success. next ends up behind the last
// byte written, so a partly filled chunk appends only its filled part. An error ends the program
// inside the loop, which would otherwise not end.
void Collect(VornEncoder* enc, Bytes* file) {
  VornEncoderCloseInput(enc);
  file->clear();
  for (VornEncoderStatus status = VORN_ENC_NEEDS_OUTPUT; status != VORN_ENC_SUCCESS;) {
    uint8_t chunk[kOutputChunk];
    uint8_t* next = chunk;
    size_t room = sizeof(chunk);
    Check(status = VornEncoderProcessOutput(enc, &next, &room));
    file->insert(file->end(), chunk, next);
  }
}

auto MakeDecoder(const Bytes& file, int events, void* pool) {
  std::unique_ptr<VornDecoder, decltype(&VornDecoderDestroy)> dec(VornDecoderCreate(nullptr),
                                                                  VornDecoderDestroy);
  if (pool) Check(VornDecoderSetParallelRunner(dec.get(), VornThreadParallelRunner, pool));
  Check(VornDecoderSubscribeEvents(dec.get(), events));
  Check(VornDecoderSetInput(dec.get(), file.data(), file.size()));
  VornDecoderCloseInput(dec.get());
  return dec;
}

// Serves regions straight out of the image without a copy, so the image must outlive the encode
// and there is nothing to release. The stride is that of the whole image, as a region is a window
// in it. In a picture 100 pixels wide, the region at x = 5, y = 2 starts at byte 2 * 300 + 15 =
// 615.
VornChunkedFrameInputSource SourceOf(const RgbImage& image) {
  VornChunkedFrameInputSource source{};
  source.opaque = const_cast<RgbImage*>(&image);
  source.get_color_format = [](void*, VornPixelFormat* format) { *format = kRgb; };
  source.get_color_region = [](void* opaque, size_t x, size_t y, size_t, size_t,
                               size_t* stride) -> const void* {
    const auto& from = *static_cast<const RgbImage*>(opaque);
    *stride = from.Stride();
    return &from.pixels[y * from.Stride() + 3 * x];
  };
  source.release_region = [](void*, const void*) {};
  return source;
}

// Output that can be written out of order. The encoder is lent the chunk, and Commit copies what
// was written to the current position. The processor holds a pointer to this object, which
// therefore must not move or end while the encoder still uses it.
struct SeekableFile {
  VornEncoderOutputProcessor Processor() {
    static constexpr auto self = [](void* opaque) { return static_cast<SeekableFile*>(opaque); };
    return {this,
            [](void* opaque, size_t* size) -> void* {
              *size = kOutputChunk;
              return self(opaque)->chunk;
            },
            [](void* opaque, size_t written) { self(opaque)->Commit(written); },
            [](void* opaque, uint64_t to) { self(opaque)->position = to; }, [](void*, uint64_t) {}};
  }

  // Grows the file only when the write passes its end. With 100 bytes there, 80 written at
  // position 40 make 120, while 30 written at position 20 replace bytes 20 to 49 and leave the
  // length alone.
  void Commit(size_t written) {
    bytes->resize(std::max(bytes->size(), position + written));
    std::copy_n(chunk, written, bytes->data() + position);
    position += written;
  }

  Bytes* bytes;
  size_t position = 0;
  uint8_t chunk[kOutputChunk] = {};
};

}  // namespace

void EncodeVorn(const RgbImage& image, VornMode mode, void* pool, Bytes* file) {
  const auto enc = MakeEncoder(pool);
  Check(VornEncoderAddImageFrame(Describe(enc.get(), image, mode), &kRgb, image.pixels.data(),
                                 image.pixels.size()));
  Collect(enc.get(), file);
}

void DecodeVorn(const Bytes& file, void* pool, RgbImage* image) {
  const auto dec = MakeDecoder(file, VORN_DEC_IMAGE_READY, pool);
  Check(VornDecoderProcessInput(dec.get()), VORN_DEC_NEEDS_IMAGE_BUFFER);
  Check(VornDecoderSetImageOutBuffer(dec.get(), &kRgb, image->pixels.data(), image->pixels.size()));
  Check(VornDecoderProcessInput(dec.get()), VORN_DEC_IMAGE_READY);
}

void EncodeVornChunked(const RgbImage& image, VornMode mode, Bytes* file) {
  const auto enc = MakeEncoder(nullptr);
  // Commit never shrinks the vector, so bytes from an earlier run would stay behind a shorter
  // file.
  file->clear();
  SeekableFile output{file};
  Check(VornEncoderSetOutputProcessor(enc.get(), output.Processor()));
  Check(VornEncoderAddChunkedFrame(Describe(enc.get(), image, mode), VORN_TRUE, SourceOf(image)));
}

void DecodeVornByCallback(const Bytes& file, RgbImage* image) {
  // A call brings count pixels of one row, and they go to the place that x and y name, so the
  // order of the calls does not matter.
  const VornImageOutCallback store = [](void* opaque, size_t x, size_t y, size_t count,
                                        const void* pixels) {
    auto& to = *static_cast<RgbImage*>(opaque);
    std::copy_n(static_cast<const uint8_t*>(pixels), 3 * count,
                &to.pixels[y * to.Stride() + 3 * x]);
  };
  const auto dec = MakeDecoder(file, VORN_DEC_IMAGE_READY, nullptr);
  Check(VornDecoderProcessInput(dec.get()), VORN_DEC_NEEDS_IMAGE_BUFFER);
  Check(VornDecoderSetImageOutCallback(dec.get(), &kRgb, store, image));
  Check(VornDecoderProcessInput(dec.get()), VORN_DEC_IMAGE_READY);
}

void RecompressJpeg(const Bytes& jpeg, Bytes* file) {
  const auto enc = MakeEncoder(nullptr);
  Check(VornEncoderStoreJPEGMetadata(enc.get(), VORN_TRUE));
  Check(VornEncoderAddJPEGFrame(VornEncoderFrameSettingsCreate(enc.get(), nullptr), jpeg.data(),
                                jpeg.size()));
  Collect(enc.get(), file);
}

void RestoreJpeg(const Bytes& file, Bytes* jpeg) {
  const auto dec = MakeDecoder(file, VORN_DEC_JPEG_READY | VORN_DEC_IMAGE_READY, nullptr);
  Check(VornDecoderProcessInput(dec.get()), VORN_DEC_JPEG_READY);
  Check(VornDecoderSetJPEGBuffer(dec.get(), jpeg->data(), jpeg->size()));
  Check(VornDecoderProcessInput(dec.get()), VORN_DEC_IMAGE_READY);
  // The release returns how many bytes went unused: 1000 bytes of room with 40 left over make a
  // file of 960.
  jpeg->resize(jpeg->size() - VornDecoderReleaseJPEGBuffer(dec.get()));
}

}  // namespace bench
