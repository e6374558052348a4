// JPEG files for tests: written and read by libjpeg-turbo, or put together by hand.

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "support/boxes.h"
#include "vorn/base/span.h"

namespace vorn::test {

enum class JpegColors { kGray, kYCbCr, kRgb, kCmyk };

struct JpegRecipe {
  size_t xsize = 45;
  size_t ysize = 29;
  JpegColors colors = JpegColors::kYCbCr;
  // Of the first component; the others have 1.
  int h_sampling = 1;
  int v_sampling = 1;
  // Below about 24, the tables need 16 bits.
  int quality = 90;
  bool progressive = false;
  bool arithmetic = false;
  // In MCUs.
  int restart_interval = 0;
  // If set, replaces the tables. Positions are row-major, here and below.
  std::function<unsigned(size_t table, size_t position)> quant_value;
  // If not empty, the interleaved samples that take the place of a colourful picture.
  ByteSpan samples;
  // If set, gives the quantised coefficients instead.
  std::function<int(size_t component, size_t block, size_t position)> coefficient;
};

Bytes MakeJpeg(const JpegRecipe& recipe);

// Interleaved 8-bit samples, grey or RGB.
Bytes DecodeWithLibjpeg(ByteSpan file);

Bytes JpegSegment(uint8_t marker, ByteSpan content);
Bytes ExifSegment(ByteSpan payload);
Bytes XmpSegment(ByteSpan payload);
Bytes IccSegment(uint8_t number, uint8_t count, ByteSpan payload);

// Puts bytes straight after SOI.
Bytes WithSegments(ByteSpan file, std::initializer_list<ByteSpan> segments);

// A grey 8 x 8 file of one progressive scan, with the 'jbrd' header fields for it worked out by
// hand. The quantisation value at row-major position i is i + 1, and the only coefficient is a DC
// value of 6.
Bytes TinyJpeg();
Bytes TinyJpegJbrdFields();

}  // namespace vorn::test
