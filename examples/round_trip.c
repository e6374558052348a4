/* Encodes a picture as JPEG XL, writes the file, decodes it again and compares.
 *
 *   round_trip             a generated picture, losslessly and at distance 1
 *   round_trip image.png   the same for a PNG file, read as 8-bit sRGB
 *   round_trip photo.jpg   recompresses a JPEG file and restores it
 *
 * The .jxl files go into the current folder. */

#include <math.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vorn/decode.h>
#include <vorn/encode.h>
#include <vorn/thread_parallel_runner.h>

/* A block from realloc, to be released with free. Copies of the struct share the block, so only
   one of them may be resized or freed. While a buffer is being filled, size is its capacity;
   afterwards it is the length of the content. */
typedef struct {
  uint8_t* data;
  size_t size;
} Bytes;

typedef struct {
  uint32_t width;
  uint32_t height;
  VornPixelFormat format;
  Bytes pixels;
} Picture;

static void Require(int condition, const char* what) {
  if (condition) return;
  fprintf(stderr, "round_trip: cannot %s\n", what);
  exit(EXIT_FAILURE);
}

/* Works on an empty Bytes too, as realloc of NULL allocates. The contents stay but may move, so
   pointers into the old block must be taken again. */
static void Resize(Bytes* bytes, size_t size) {
  bytes->data = realloc(bytes->data, size);
  bytes->size = size;
  Require(bytes->data != NULL, "allocate memory");
}

static void CheckEncoder(const VornEncoder* enc, VornEncoderStatus status) {
  if (status != VORN_ENC_ERROR) return;
  fprintf(stderr, "round_trip: the encoder refuses, with error %d\n", VornEncoderGetError(enc));
  exit(EXIT_FAILURE);
}

static VornEncoder* StartEncoder(void* pool) {
  VornEncoder* enc = VornEncoderCreate(NULL);
  Require(enc != NULL, "create an encoder");
  CheckEncoder(enc, VornEncoderSetParallelRunner(enc, VornThreadParallelRunner, pool));
  return enc;
}

/* Takes over the encoder and destroys it. If the output fills the buffer each time, it grows from
   65536 bytes to 196608 and then 458752. */
static Bytes FinishEncoder(VornEncoder* enc) {
  Bytes file = {NULL, 0};
  size_t used = 0;
  VornEncoderStatus status = VORN_ENC_NEEDS_OUTPUT;
  VornEncoderCloseInput(enc);
  while (status == VORN_ENC_NEEDS_OUTPUT) {
    Resize(&file, 2 * used + 65536);
    /* Taken anew on each pass, since Resize may have moved the block. */
    uint8_t* next = file.data + used;
    size_t room = file.size - used;
    status = VornEncoderProcessOutput(enc, &next, &room);
    CheckEncoder(enc, status);
    used = file.size - room;
  }
  file.size = used;
  VornEncoderDestroy(enc);
  return file;
}

static Bytes EncodePicture(const Picture* picture, VORN_BOOL lossless, void* pool) {
  VornEncoder* enc = StartEncoder(pool);
  VornBasicInfo info;
  VornEncoderInitBasicInfo(&info);
  info.xsize = picture->width;
  info.ysize = picture->height;
  info.original_profile = lossless;
  /* A fourth channel has to be announced as an extra one, with its depth, to agree with the pixel
     format passed below. */
  if (picture->format.num_channels == 4) {
    info.num_extra_channels = 1;
    info.alpha_bits = 8;
  }
  CheckEncoder(enc, VornEncoderSetBasicInfo(enc, &info));

  VornEncoderFrameSettings* settings = VornEncoderFrameSettingsCreate(enc, NULL);
  Require(settings != NULL, "create frame settings");
  CheckEncoder(enc, lossless ? VornEncoderSetFrameLossless(settings, VORN_TRUE)
                             : VornEncoderSetFrameDistance(settings, 1.0f));
  CheckEncoder(enc, VornEncoderAddImageFrame(settings, &picture->format, picture->pixels.data,
                                             picture->pixels.size));
  return FinishEncoder(enc);
}

static Bytes EncodeJpeg(Bytes jpeg, void* pool) {
  VornEncoder* enc = StartEncoder(pool);
  VornEncoderFrameSettings* settings = VornEncoderFrameSettingsCreate(enc, NULL);
  Require(settings != NULL, "create frame settings");
  CheckEncoder(enc, VornEncoderStoreJPEGMetadata(enc, VORN_TRUE));
  CheckEncoder(enc, VornEncoderAddJPEGFrame(settings, jpeg.data, jpeg.size));
  return FinishEncoder(enc);
}

static VornDecoder* StartDecoder(Bytes file, int events, void* pool) {
  VornDecoder* dec = VornDecoderCreate(NULL);
  Require(
      dec != NULL && VornDecoderSubscribeEvents(dec, events) == VORN_DEC_SUCCESS &&
          VornDecoderSetParallelRunner(dec, VornThreadParallelRunner, pool) == VORN_DEC_SUCCESS &&
          VornDecoderSetInput(dec, file.data, file.size) == VORN_DEC_SUCCESS,
      "set up a decoder");
  VornDecoderCloseInput(dec);
  return dec;
}

/* The decoder stops to ask for a buffer, is asked how large it must be, and goes on to fill it.
   Another status leaves the loop, and only a finished image passes the check after it. The caller
   frees the result. */
static Bytes DecodePixels(Bytes file, const VornPixelFormat* format, void* pool) {
  VornDecoder* dec = StartDecoder(file, VORN_DEC_IMAGE_READY, pool);
  Bytes pixels = {NULL, 0};
  VornDecoderStatus status;
  while ((status = VornDecoderProcessInput(dec)) == VORN_DEC_NEEDS_IMAGE_BUFFER) {
    size_t size;
    Require(VornDecoderImageOutBufferSize(dec, format, &size) == VORN_DEC_SUCCESS,
            "size the image");
    Resize(&pixels, size);
    Require(VornDecoderSetImageOutBuffer(dec, format, pixels.data, size) == VORN_DEC_SUCCESS,
            "set the image buffer");
  }
  Require(status == VORN_DEC_IMAGE_READY, "decode");
  VornDecoderDestroy(dec);
  return pixels;
}

static Bytes RestoreJpeg(Bytes file, void* pool) {
  VornDecoder* dec = StartDecoder(file, VORN_DEC_JPEG_READY | VORN_DEC_IMAGE_READY, pool);
  Bytes jpeg = {NULL, 0};
  VornDecoderStatus status;
  /* After a buffer that proved too small, the file is written again from its start. */
  while ((status = VornDecoderProcessInput(dec)) == VORN_DEC_JPEG_READY ||
         status == VORN_DEC_JPEG_BUFFER_FULL) {
    /* Taken back before Resize, which may move the block that the decoder was given. */
    VornDecoderReleaseJPEGBuffer(dec);
    /* The length is not known ahead, so this is a guess that grows: a file of 1000 bytes gets
       2000, then 6000, then 14000. */
    Resize(&jpeg, 2 * (jpeg.size + file.size));
    Require(VornDecoderSetJPEGBuffer(dec, jpeg.data, jpeg.size) == VORN_DEC_SUCCESS,
            "set the JPEG buffer");
  }
  /* data is still NULL if the image was ready without the decoder ever offering a JPEG file. */
  Require(status == VORN_DEC_IMAGE_READY && jpeg.data != NULL, "restore the JPEG file");
  jpeg.size -= VornDecoderReleaseJPEGBuffer(dec);
  VornDecoderDestroy(dec);
  return jpeg;
}

static Bytes ReadFile(const char* path) {
  Bytes bytes = {NULL, 0};
  size_t used = 0;
  FILE* file = fopen(path, "rb");
  Require(file != NULL, "open the input");
  /* A full buffer means there may be more; a short read is the end or an error, which ferror tells
     apart below. A file of exactly 65536 bytes takes a second pass that reads nothing. */
  while (used == bytes.size) {
    Resize(&bytes, 2 * used + 65536);
    used += fread(bytes.data + used, 1, bytes.size - used, file);
  }
  Require(!ferror(file) && fclose(file) == 0, "read the input");
  bytes.size = used;
  return bytes;
}

static void WriteFile(const char* path, Bytes bytes) {
  FILE* file = fopen(path, "wb");
  /* fclose is part of the test because buffered bytes may fail to be written only then. */
  Require(
      file != NULL && fwrite(bytes.data, 1, bytes.size, file) == bytes.size && fclose(file) == 0,
      "write the output");
}

static Picture ReadPng(Bytes file) {
  png_image png = {.version = PNG_IMAGE_VERSION};
  Require(png_image_begin_read_from_memory(&png, file.data, file.size), "read that as PNG or JPEG");
  /* Keeps only whether there is alpha; grey, palette and 16-bit files are converted to 8-bit RGB
     or RGBA. */
  png.format = png.format & PNG_FORMAT_FLAG_ALPHA ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  const uint32_t channels = PNG_IMAGE_PIXEL_CHANNELS(png.format);
  Picture picture = {
      png.width, png.height, {channels, VORN_SAMPLE_UINT8, VORN_ENDIAN_NATIVE, 0}, {NULL, 0}};
  /* PNG_IMAGE_SIZE counts in 32 bits, so the byte count must fit: with 4 channels, up to
     1,073,741,823 pixels. The cast keeps the product itself from wrapping. */
  Require((uint64_t)png.width * png.height <= UINT32_MAX / channels, "hold so large a picture");
  Resize(&picture.pixels, PNG_IMAGE_SIZE(png));
  Require(png_image_finish_read(&png, NULL, picture.pixels.data, 0, NULL), "decode the PNG file");
  return picture;
}

/* Two sets of rings over slow ramps. ripple lies between -2 and 2, which keeps red within 10 to
   237, green within 30 to 190 and blue within 11 to 250, so no cast to a byte overflows. */
static Picture DrawRipples(void) {
  Picture picture = {640, 480, {3, VORN_SAMPLE_UINT8, VORN_ENDIAN_NATIVE, 0}, {NULL, 0}};
  Resize(&picture.pixels, picture.width * picture.height * 3);
  uint8_t* sample = picture.pixels.data;
  for (uint32_t y = 0; y < picture.height; ++y) {
    for (uint32_t x = 0; x < picture.width; ++x) {
      const double ripple =
          sin(hypot(x - 200.0, y - 180.0) / 9) + sin(hypot(x - 470.0, y - 330.0) / 14);
      *sample++ = (uint8_t)(60 + 25 * ripple + x / 5);
      *sample++ = (uint8_t)(110 + 40 * ripple);
      *sample++ = (uint8_t)(190 + 30 * ripple - y / 4);
    }
  }
  return picture;
}

/* The sizes are compared first, as memcmp would otherwise read past the shorter block. */
static int Equal(Bytes a, Bytes b) {
  return a.size == b.size && memcmp(a.data, b.data, a.size) == 0;
}

/* b has to be at least as long as a, whose size sets the loop. */
static double Psnr(Bytes a, Bytes b) {
  double sum = 0;
  for (size_t i = 0; i < a.size; ++i) sum += (a.data[i] - b.data[i]) * (a.data[i] - b.data[i]);
  return 10 * log10(255.0 * 255.0 * a.size / sum);
}

/* Takes over the pixels and frees them. Only the lossless pass decides the result; the lossy one
   just reports its PSNR. */
static int RoundTripPicture(Picture picture, void* pool) {
  /* Dividing twice in double avoids a 32-bit product of width and height. For 640 x 480, a file of
     38400 bytes comes to 1 bit per pixel. */
  const double bits_per_byte_and_pixel = 8.0 / picture.width / picture.height;
  printf("%u x %u pixels, %zu bytes\n", picture.width, picture.height, picture.pixels.size);
  int exact = 0;
  for (int lossless = 1; lossless >= 0; --lossless) {
    const char* name = lossless ? "lossless.jxl" : "lossy.jxl";
    const Bytes file = EncodePicture(&picture, lossless, pool);
    WriteFile(name, file);
    const Bytes decoded = DecodePixels(file, &picture.format, pool);
    printf("%-12s %9zu bytes, %5.2f bits per pixel, ", name, file.size,
           file.size * bits_per_byte_and_pixel);
    if (lossless) {
      exact = Equal(decoded, picture.pixels);
      puts(exact ? "every pixel came back" : "THE PIXELS DIFFER");
    } else {
      printf("PSNR %.1f dB\n", Psnr(decoded, picture.pixels));
    }
    free(decoded.data);
    free(file.data);
  }
  free(picture.pixels.data);
  return exact;
}

/* The input stays with the caller, which frees it. A file of 1000 bytes recompressed to 800 prints
   20.0% saved. */
static int RoundTripJpeg(Bytes jpeg, void* pool) {
  const Bytes file = EncodeJpeg(jpeg, pool);
  WriteFile("recompressed.jxl", file);
  const Bytes restored = RestoreJpeg(file, pool);
  const int exact = Equal(restored, jpeg);
  printf("JPEG file         %9zu bytes\nrecompressed.jxl  %9zu bytes, %.1f%% saved, %s\n",
         jpeg.size, file.size, 100 - 100.0 * file.size / jpeg.size,
         exact ? "restored byte for byte" : "THE RESTORED FILE DIFFERS");
  free(restored.data);
  free(file.data);
  return exact;
}

int main(int argc, char** argv) {
  Require(argc <= 2, "take more than one file");
  void* pool =
      VornThreadParallelRunnerCreate(NULL, VornThreadParallelRunnerDefaultNumWorkerThreads());
  Require(pool != NULL, "create a thread pool");
  int exact;
  if (argc < 2) {
    exact = RoundTripPicture(DrawRipples(), pool);
  } else {
    const Bytes input = ReadFile(argv[1]);
    /* JPEG files start with the bytes FF D8; anything else is tried as PNG. The size test comes
       first so that a shorter file is not read past its end. */
    const int is_jpeg = input.size >= 2 && input.data[0] == 0xFF && input.data[1] == 0xD8;
    exact = is_jpeg ? RoundTripJpeg(input, pool) : RoundTripPicture(ReadPng(input), pool);
    free(input.data);
  }
  VornThreadParallelRunnerDestroy(pool);
  return exact ? EXIT_SUCCESS : EXIT_FAILURE;
}
