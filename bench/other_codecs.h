// The codecs that Vorn is measured against. Decoders fill an image of the right size.

#pragma once

#include "rgb_image.h"

namespace bench {

// Compression level 6.
void EncodePng(const RgbImage& image, Bytes* file);
void DecodePng(const Bytes& file, RgbImage* image);

// Quality 90, 4:4:4.
void EncodeJpeg(const RgbImage& image, Bytes* file);
void DecodeJpeg(const Bytes& file, RgbImage* image);

// The library's default effort; the lossy one at quality 90.
void EncodeLossyWebp(const RgbImage& image, Bytes* file);
void EncodeLosslessWebp(const RgbImage& image, Bytes* file);
void DecodeWebp(const Bytes& file, RgbImage* image);

}  // namespace bench
