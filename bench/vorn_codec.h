// Vorn, through its public interface.

#pragma once

#include "rgb_image.h"

namespace bench {

struct VornMode {
  bool lossless;  // Otherwise distance 1.
  int effort;
};

// Without a `pool` everything runs on the calling thread.
void EncodeVorn(const RgbImage& image, VornMode mode, void* pool, Bytes* file);
void DecodeVorn(const Bytes& file, void* pool, RgbImage* image);

// From a chunked source into an output processor that can seek. `file` has the capacity for it.
void EncodeVornChunked(const RgbImage& image, VornMode mode, Bytes* file);
void DecodeVornByCallback(const Bytes& file, RgbImage* image);

void RecompressJpeg(const Bytes& jpeg, Bytes* file);

// `jpeg` comes in at least as large as the result.
void RestoreJpeg(const Bytes& file, Bytes* jpeg);

}  // namespace bench
