/*
 * Encodes and decodes RGB images with libpng, libjpeg-turbo and libwebp behind one pair of
 * signatures. Encoders replace the contents of the Bytes they get; where the library hands over a
 * buffer, it is copied and released here. Decoders write straight into the pixels of an image that
 * already has the right size. The PNG decoder and the WebP functions end the program through
 * Require on failure, while the JPEG functions rely on libjpeg's standard error handler, which
 * exits.
 */
#include "other_codecs.h"

#include <cstdio>
#include <cstdlib>

// jpeglib.h needs <cstdio> first.
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/encode.h>

namespace bench {
namespace {

constexpr int kQuality = 90;

// Size 0 is how the encoder reports failure. The copy lets the library's buffer be freed here, so
// that callers never own it.
void TakeWebp(uint8_t* data, size_t size, Bytes* file) {
  Require(size != 0, "encode WebP");
  file->assign(data, data + size);
  WebPFree(data);
}

}  // namespace

void EncodePng(const RgbImage& image, Bytes* file) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const png_rw_ptr append = [](png_structp writer, png_bytep data, size_t size) {
    auto* bytes = static_cast<Bytes*>(png_get_io_ptr(writer));
    bytes->insert(bytes->end(), data, data + size);
  };
  // Empties the vector without giving up its capacity, so the appends fill what the caller
  // reserved.
  file->clear();
  png_set_write_fn(png, file, append, [](png_structp) {});
  png_set_compression_level(png, 6);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (size_t y = 0; y < image.height; ++y) png_write_row(png, &image.pixels[y * image.Stride()]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
}

void DecodePng(const Bytes& file, RgbImage* image) {
  // The format stays as read from the file, which is 8-bit RGB for what EncodePng writes. The row
  // stride of 0 below means rows without padding.
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  Require(png_image_begin_read_from_memory(&png, file.data(), file.size()) &&
              png_image_finish_read(&png, nullptr, image->pixels.data(), 0, nullptr),
          "decode PNG");
}

void EncodeJpeg(const RgbImage& image, Bytes* file) {
  jpeg_compress_struct jpeg;
  jpeg_error_mgr errors;
  jpeg.err = jpeg_std_error(&errors);
  jpeg_create_compress(&jpeg);
  unsigned char* data = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&jpeg, &data, &size);
  jpeg.image_width = image.width;
  jpeg.image_height = image.height;
  jpeg.input_components = 3;
  jpeg.in_color_space = JCS_RGB;
  jpeg_set_defaults(&jpeg);
  jpeg_set_quality(&jpeg, kQuality, TRUE);
  // The defaults halve the colour planes by sampling luma at 2 x 2; a factor of 1 gives 4:4:4.
  // This must follow jpeg_set_defaults, which would set it back.
  jpeg.comp_info[0].h_samp_factor = jpeg.comp_info[0].v_samp_factor = 1;
  jpeg_start_compress(&jpeg, TRUE);
  while (jpeg.next_scanline < image.height) {
    auto* row = const_cast<uint8_t*>(&image.pixels[jpeg.next_scanline * image.Stride()]);
    jpeg_write_scanlines(&jpeg, &row, 1);
  }
  jpeg_finish_compress(&jpeg);
  jpeg_destroy_compress(&jpeg);
  file->assign(data, data + size);
  // jpeg_mem_dest allocated this with malloc, and destroying the compressor does not release it.
  std::free(data);
}

void DecodeJpeg(const Bytes& file, RgbImage* image) {
  jpeg_decompress_struct jpeg;
  jpeg_error_mgr errors;
  jpeg.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&jpeg);
  jpeg_mem_src(&jpeg, file.data(), file.size());
  jpeg_read_header(&jpeg, TRUE);
  jpeg_start_decompress(&jpeg);
  while (jpeg.output_scanline < image->height) {
    uint8_t* row = &image->pixels[jpeg.output_scanline * image->Stride()];
    jpeg_read_scanlines(&jpeg, &row, 1);
  }
  jpeg_finish_decompress(&jpeg);
  jpeg_destroy_decompress(&jpeg);
}

void EncodeLossyWebp(const RgbImage& image, Bytes* file) {
  uint8_t* data = nullptr;
  const size_t size = WebPEncodeRGB(image.pixels.data(), image.width, image.height, image.Stride(),
                                    kQuality, &data);
  TakeWebp(data, size, file);
}

void EncodeLosslessWebp(const RgbImage& image, Bytes* file) {
  uint8_t* data = nullptr;
  const size_t size =
      WebPEncodeLosslessRGB(image.pixels.data(), image.width, image.height, image.Stride(), &data);
  TakeWebp(data, size, file);
}

void DecodeWebp(const Bytes& file, RgbImage* image) {
  Require(WebPDecodeRGBInto(file.data(), file.size(), image->pixels.data(), image->pixels.size(),
                            image->Stride()),
          "decode WebP");
}

}  // namespace bench
