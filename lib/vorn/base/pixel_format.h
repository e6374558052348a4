// What decoder and encoder both ask of the application's pixel formats.

#pragma once

#include <vorn/pixel_format.h>

#include <cstddef>

namespace vorn {

// 0 for a value that is no sample type.
constexpr size_t BytesPerSample(VornSampleType type) {
  return type == VORN_SAMPLE_UINT8                                   ? 1
         : type == VORN_SAMPLE_UINT16 || type == VORN_SAMPLE_FLOAT16 ? 2
         : type == VORN_SAMPLE_FLOAT32                               ? 4
                                                                     : 0;
}

constexpr bool IsValidPixelFormat(const VornPixelFormat& format) {
  return format.num_channels >= 1 && format.num_channels <= 4 &&
         BytesPerSample(format.data_type) != 0;
}

}  // namespace vorn
