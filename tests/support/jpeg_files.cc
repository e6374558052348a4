#include "support/jpeg_files.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

// Needs <cstdio> before it.
#include <jpeglib.h>

#include "support/random.h"

// The zigzag order, which the library exports but declares only in an internal header.
extern "C" const int jpeg_natural_order[];

namespace vorn::test {
namespace {

// Waves that differ across and down, and from channel to channel, so that no transposition or
// exchange goes unnoticed. The channels share some of them, for chroma from luma to find.
void WritePicture(ByteSpan samples, jpeg_compress_struct& jpeg) {
  Random random(1);
  Bytes row(jpeg.image_width * jpeg.input_components);
  jpeg_start_compress(&jpeg, TRUE);
  for (size_t y = 0; y < jpeg.image_height; ++y) {
    for (size_t i = 0; i < row.size(); ++i) {
      const size_t x = i / jpeg.input_components;
      const size_t c = i % jpeg.input_components;
      const double shared = 14.0 * (c + 1) * std::sin(0.9 * x + 0.2 * y) + (x > 2 * y ? 20 : -20);
      const double own = 35 * std::sin(0.05 * (c + 1) * x - 0.11 * y + c);
      row[i] = samples.empty() ? static_cast<uint8_t>(124 + shared + own + random.Below(9))
                               : samples[y * row.size() + i];
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&jpeg, rows, 1);
  }
}

void WriteCoefficients(const JpegRecipe& recipe, jpeg_compress_struct& jpeg) {
  auto* const common = reinterpret_cast<j_common_ptr>(&jpeg);
  const size_t mcu_columns = (recipe.xsize - 1) / (DCTSIZE * recipe.h_sampling) + 1;
  const size_t mcu_rows = (recipe.ysize - 1) / (DCTSIZE * recipe.v_sampling) + 1;
  const auto width = [&](int c) { return mcu_columns * jpeg.comp_info[c].h_samp_factor; };
  const auto height = [&](int c) { return mcu_rows * jpeg.comp_info[c].v_samp_factor; };

  // The library keeps this pointer until the file is finished.
  auto* const arrays = static_cast<jvirt_barray_ptr*>(
      jpeg.mem->alloc_small(common, JPOOL_IMAGE, MAX_COMPONENTS * sizeof(jvirt_barray_ptr)));
  for (int c = 0; c < jpeg.num_components; ++c) {
    arrays[c] = jpeg.mem->request_virt_barray(common, JPOOL_IMAGE, TRUE, width(c), height(c),
                                              jpeg.comp_info[c].v_samp_factor);
  }
  jpeg_write_coefficients(&jpeg, arrays);
  for (int c = 0; c < jpeg.num_components; ++c) {
    for (size_t y = 0; y < height(c); ++y) {
      JBLOCKROW row = jpeg.mem->access_virt_barray(common, arrays[c], y, 1, TRUE)[0];
      for (size_t x = 0; x < width(c); ++x) {
        for (size_t i = 0; i < DCTSIZE2; ++i) {
          row[x][i] = static_cast<JCOEF>(recipe.coefficient(c, y * width(c) + x, i));
        }
      }
    }
  }
}

}  // namespace

Bytes MakeJpeg(const JpegRecipe& recipe) {
  jpeg_compress_struct jpeg;
  jpeg_error_mgr errors;
  jpeg.err = jpeg_std_error(&errors);
  errors.output_message = [](j_common_ptr) {};
  jpeg_create_compress(&jpeg);
  unsigned char* data = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&jpeg, &data, &size);

  const JpegColors colors = recipe.colors;
  jpeg.image_width = recipe.xsize;
  jpeg.image_height = recipe.ysize;
  jpeg.input_components = colors == JpegColors::kGray ? 1 : colors == JpegColors::kCmyk ? 4 : 3;
  jpeg.in_color_space = colors == JpegColors::kGray   ? JCS_GRAYSCALE
                        : colors == JpegColors::kCmyk ? JCS_CMYK
                                                      : JCS_RGB;
  jpeg_set_defaults(&jpeg);
  if (colors == JpegColors::kRgb) jpeg_set_colorspace(&jpeg, JCS_RGB);
  jpeg_set_quality(&jpeg, recipe.quality, /*force_baseline=*/FALSE);
  for (size_t table = 0; recipe.quant_value && table < 2; ++table) {
    for (size_t i = 0; i < DCTSIZE2; ++i) {
      jpeg.quant_tbl_ptrs[table]->quantval[i] = static_cast<UINT16>(recipe.quant_value(table, i));
    }
  }
  jpeg.comp_info[0].h_samp_factor = recipe.h_sampling;
  jpeg.comp_info[0].v_samp_factor = recipe.v_sampling;
  jpeg.restart_interval = recipe.restart_interval;
  jpeg.arith_code = recipe.arithmetic;
  if (recipe.progressive) jpeg_simple_progression(&jpeg);

  if (recipe.coefficient) {
    WriteCoefficients(recipe, jpeg);
  } else {
    WritePicture(recipe.samples, jpeg);
  }
  jpeg_finish_compress(&jpeg);
  jpeg_destroy_compress(&jpeg);
  Bytes file(data, data + size);
  std::free(data);
  return file;
}

Bytes DecodeWithLibjpeg(ByteSpan file) {
  jpeg_decompress_struct jpeg;
  jpeg_error_mgr errors;
  jpeg.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&jpeg);
  jpeg_mem_src(&jpeg, file.data(), file.size());
  jpeg_read_header(&jpeg, TRUE);
  jpeg_start_decompress(&jpeg);
  const size_t stride = jpeg.output_width * jpeg.output_components;
  Bytes samples(stride * jpeg.output_height);
  while (jpeg.output_scanline < jpeg.output_height) {
    JSAMPROW rows[] = {&samples[jpeg.output_scanline * stride]};
    jpeg_read_scanlines(&jpeg, rows, 1);
  }
  jpeg_destroy_decompress(&jpeg);
  return samples;
}

Bytes JpegSegment(uint8_t marker, ByteSpan content) {
  return Join({Bytes{0xFF, marker}, BigEndian(content.size() + 2, 2), content});
}

Bytes ExifSegment(ByteSpan payload) {
  return JpegSegment(0xE1, Join({Text("Exif"), Bytes{0, 0}, payload}));
}

Bytes XmpSegment(ByteSpan payload) {
  return JpegSegment(0xE1, Join({Text("http://ns.adobe.com/xap/1.0/"), Bytes{0}, payload}));
}

Bytes IccSegment(uint8_t number, uint8_t count, ByteSpan payload) {
  return JpegSegment(0xE2, Join({Text("ICC_PROFILE"), Bytes{0, number, count}, payload}));
}

Bytes WithSegments(ByteSpan file, std::initializer_list<ByteSpan> segments) {
  return Join({file.first(2), Join(segments), file.subspan(2)});
}

Bytes TinyJpeg() {
  Bytes quant_table = {0};
  for (size_t k = 0; k < DCTSIZE2; ++k) {
    quant_table.push_back(static_cast<uint8_t>(jpeg_natural_order[k] + 1));
  }
  const Bytes no_longer_codes(15);
  return Join({
      Bytes{0xFF, 0xD8},
      JpegSegment(0xDB, quant_table),
      JpegSegment(0xC2, Bytes{8, 0, 8, 0, 8, 1, /*id=*/1, 0x11, 0}),
      // DC table 1 has symbol 2, and AC table 2 has symbol 0, each with the code 0.
      JpegSegment(0xC4, Join({Bytes{0x01, 1}, no_longer_codes, Bytes{2},  //
                              Bytes{0x12, 1}, no_longer_codes, Bytes{0}})),
      JpegSegment(0xDA, Bytes{1, /*id=*/1, 0x12, 0, 0, /*Ah, Al=*/0x01}),
      Bytes{0b0'11'11111, 0xFF, 0xD9},
  });
}

Bytes TinyJpegJbrdFields() {
  // Bit counts and values. A U32 field is a selector of two bits and then its extra bits.
  // clang-format off
  constexpr std::pair<int, uint32_t> kFields[] = {
      {1, 1},                                           // One component.
      {6, 0x1B}, {6, 0x02}, {6, 0x04}, {6, 0x1A}, {6, 0x19},  // The markers.
      {2, 0}, {1, 0}, {2, 0}, {1, 1},                   // One 8-bit table 0, last in its segment.
      {2, 0}, {2, 0},                                   // Component 1, which uses it.
      {2, 1}, {3, 0},                                   // Two Huffman codes.
      {1, 0}, {2, 1}, {1, 0},                           // DC table 1, not the last,
      {2, 0}, {2, 2}, {3, 0}, {30, 0},                  // has two codes of length 1,
      {2, 0}, {2, 2}, {2, 3}, {8, 255},                 // for 2 and 256.
      {1, 1}, {2, 2}, {1, 1},                           // AC table 2, the last,
      {2, 0}, {2, 2}, {3, 0}, {30, 0},                  // has two codes of length 1,
      {2, 0}, {2, 0}, {2, 3}, {8, 255},                 // for 0 and 256.
      {2, 0}, {6, 0}, {6, 0}, {4, 1}, {4, 0},           // The scan: one component, Ss, Se, Al, Ah.
      {2, 0}, {2, 2}, {2, 1}, {2, 0},                   // Its component, AC and DC tables, pass.
      {2, 0}, {2, 0},                                   // No split runs, no trailing zero runs.
      {2, 0}, {1, 0},                                   // No trailing bytes, no zero padding.
  };
  // clang-format on
  Bytes bytes;
  size_t position = 0;
  for (const auto& [count, value] : kFields) {
    for (int i = 0; i < count; ++i, ++position) {
      if (position % 8 == 0) bytes.push_back(0);
      bytes.back() |= (value >> i & 1) << position % 8;
    }
  }
  return bytes;
}

}  // namespace vorn::test
