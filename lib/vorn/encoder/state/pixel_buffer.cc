/*
 * Runs a PixelPacker over the planes row by row, into a buffer that has slack for the packer's
 * overrun and is cut to the exact pixel bytes at the end.
 */
#include "vorn/encoder/state/pixel_buffer.h"

#include <cstdint>

#include "vorn/encoder/state/frame_input.h"
#include "vorn/render/pixel_packer.h"

namespace vorn {

ValueOrStatus<PaddedBytes> WritePlanesToPixelBuffer(Span<const FloatPlane> planes,
                                                    VornSampleType type,
                                                    VornEndianness endianness) {
  const VornPixelFormat format{static_cast<uint32_t>(planes.size()), type, endianness, 0};
  VORN_REQUIRE(IsValidPixelFormat(format));
  const PixelPacker packer(format, static_cast<uint32_t>(8 * BytesPerSample(type)));
  const size_t xsize = planes[0].xsize();
  const size_t ysize = planes[0].ysize();
  // Computed in 64 bits, so that the requested size does not wrap where size_t has only 32.
  const uint64_t stride = uint64_t{xsize} * packer.bytes_per_pixel();
  VORN_TRY_ASSIGN(
      PaddedBytes pixels,
      CreatePaddedBytes(planes[0].memory(), stride * ysize + PixelPacker::kOverrunBytes));

  // From the top down, so that each row covers what the previous one wrote past its end.
  for (size_t y = 0; y < ysize; ++y) {
    PixelPacker::Sources rows{};
    for (size_t c = 0; c < planes.size(); ++c) rows[c] = planes[c].Row(y);
    packer.Pack(rows, xsize, 0, y, pixels.data() + y * stride);
  }
  // Later rows have covered the overrun of earlier ones, so only the last row's is left to drop.
  pixels.Truncate(static_cast<size_t>(stride * ysize));
  return pixels;
}

}  // namespace vorn
