// Turns the encoder's float planes back into interleaved pixels.

#pragma once

#include <vorn/pixel_format.h>

#include "vorn/base/padded_bytes.h"
#include "vorn/base/plane.h"
#include "vorn/base/span.h"
#include "vorn/base/status.h"

namespace vorn {

// One channel for each of `planes`, which have one size, in rows without padding. Integer samples
// span their type; floats keep their bits.
ValueOrStatus<PaddedBytes> WritePlanesToPixelBuffer(Span<const FloatPlane> planes,
                                                    VornSampleType type, VornEndianness endianness);

// The same for the first `num_channels` planes of `image`.
inline ValueOrStatus<PaddedBytes> WriteImageToPixelBuffer(const FloatImage& image,
                                                          const VornPixelFormat& format) {
  VORN_REQUIRE(format.num_channels <= 3);
  return WritePlanesToPixelBuffer({&image[0], format.num_channels}, format.data_type,
                                  format.endianness);
}

}  // namespace vorn
