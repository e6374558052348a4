// Converts the application's interleaved samples to the float planes that the encoder works on.

#pragma once

#include <vorn/pixel_format.h>

#include <cstddef>
#include <cstdint>

#include "vorn/base/parallel.h"
#include "vorn/base/plane.h"
#include "vorn/base/status.h"

namespace vorn {

struct InterleavedPixels {
  const uint8_t* data = nullptr;
  size_t row_stride = 0;
  // Its alignment is not used.
  VornPixelFormat format{};
  // Integer samples reach 2^bits_per_sample - 1, and need all bytes of their type for it.
  uint32_t bits_per_sample = 0;
  // Half floats become the floats of the same value, for a channel that stores floats of another
  // kind. Otherwise their infinities and NaN count as ordinary numbers, from 65536 to 131008: a
  // half-float channel gets the same bits back from those, and the lossy coder, which cannot
  // transform infinities, gets finite samples.
  bool exact_halves = false;
};

// Fills all of `plane` from one channel. Integers are scaled to 0..1, and nothing is clamped.
Status ConvertChannelToFloatPlane(const InterleavedPixels& pixels, size_t channel,
                                  RunnerHandle runner, FloatPlane& plane);

}  // namespace vorn
