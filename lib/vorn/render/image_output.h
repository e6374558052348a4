// Where the application wants a frame's pixels, and in what form.

#pragma once

#include <vorn/decode.h>
#include <vorn/pixel_format.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn {

struct ImageOutCallbacks {
  VornImageOutInitCallback init = nullptr;
  VornImageOutRunCallback run = nullptr;
  VornImageOutDestroyCallback destroy = nullptr;
  void* init_opaque = nullptr;
};

// A buffer or a set of callbacks. Whoever fills it in has checked that the buffer is large enough.
struct ImageOutputTarget {
  bool IsPresent() const { return callbacks.run != nullptr || buffer != nullptr; }

  // An extra channel's target gets one channel whatever this says.
  VornPixelFormat format{};
  // Integer samples reach 2^bits_per_sample - 1.
  uint32_t bits_per_sample = 0;
  ImageOutCallbacks callbacks;
  void* buffer = nullptr;
  size_t buffer_size = 0;
  // In bytes.
  size_t stride = 0;
  // Half-float output gives a NaN the top bits of its payload, as a half NaN widened to a float has
  // them, rather than the quiet NaN.
  bool keeps_nan_payloads = false;
};

struct ImageOutput {
  // Colour and alpha.
  ImageOutputTarget main;
  // By extra channel. The list may be short, and targets that are not present are left out.
  std::vector<ImageOutputTarget> extra;
  // The size as stored, before `orientation` transposes it. Nothing outside is written.
  size_t xsize = 0;
  size_t ysize = 0;
  // 1 to 8, as in Exif; 1 keeps the stored order.
  uint32_t orientation = 1;
  // Divide colour by alpha. For associated alpha only.
  bool unpremultiply_alpha = false;
};

}  // namespace vorn
