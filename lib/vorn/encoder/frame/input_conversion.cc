/*
 * Converts one channel of interleaved samples into a plane of floats, row by row in parallel. The
 * sample type picks a conversion for single values, and a table then picks a row loop compiled for
 * the byte order and channel count, so neither is tested per pixel. Integers are scaled so that
 * their largest value becomes 1, while floats keep their range.
 */
#include "vorn/encoder/frame/input_conversion.h"

#include "vorn/base/byte_order.h"
#include "vorn/base/integer_math.h"
#include "vorn/encoder/state/frame_input.h"

namespace vorn {
namespace {

// `kIsExact` is InterleavedPixels::exact_halves. A NaN keeps its payload at the top of the
// mantissa.
template <bool kIsExact>
float WidenHalfFloat(uint16_t half) {
  constexpr uint32_t kExponentBiasDifference = 127 - 15;
  constexpr uint32_t kLargestExponent = 31;
  constexpr uint32_t kInfinity = 0x7F800000;

  const uint32_t sign = uint32_t{half} >> 15 << 31;
  const uint32_t exponent = half >> 10 & 31u;
  const uint32_t mantissa = half & 1023u;
  // Rebiasing turns 0x3C00, with exponent 15, into exponent 127, which is 1.0. Unless halves are
  // exact, exponent 31 is treated like any other, so the pattern of infinity becomes 65536 and NaN
  // patterns become finite values above it.
  uint32_t magnitude = (exponent + kExponentBiasDifference) << 23 | mantissa << 13;
  // Subnormals have no implicit leading one, so their value is computed instead: mantissa 1 gives
  // 2 to the power of -24, and mantissa 0 gives zero. The sign is added at the end and survives in
  // both cases.
  if (exponent == 0) magnitude = BitCast<uint32_t>(static_cast<float>(mantissa) * 0x1p-24f);
  if (kIsExact && exponent == kLargestExponent) magnitude = kInfinity | mantissa << 13;
  return BitCast<float>(sign | magnitude);
}

template <typename Raw, bool kBigEndian>
VORN_INLINE Raw LoadSample(const uint8_t* at) {
  if constexpr (kBigEndian && sizeof(Raw) > 1) {
    return LoadBigEndian<Raw>(at);
  } else {
    return LoadLittleEndian<Raw>(at);
  }
}

// With a constant distance between samples, the compiler turns this into vector code.
template <typename Raw, bool kBigEndian, size_t kChannels, typename Convert>
void ConvertRow(const uint8_t* VORN_RESTRICT in, size_t xsize, Convert convert,
                float* VORN_RESTRICT out) {
  for (size_t x = 0; x < xsize; ++x) {
    out[x] = convert(LoadSample<Raw, kBigEndian>(in + x * kChannels * sizeof(Raw)));
  }
}

template <typename Raw, typename Convert>
Status ConvertRows(const InterleavedPixels& pixels, size_t channel, Convert convert,
                   RunnerHandle runner, FloatPlane& plane) {
  // Single bytes have no order, so both rows of the table then name the same functions and no
  // extra ones are compiled.
  constexpr bool kSwaps = sizeof(Raw) > 1;
  using RowConverter = void (*)(const uint8_t*, size_t, Convert, float*);
  constexpr RowConverter kConverters[2][4] = {
      {ConvertRow<Raw, false, 1>, ConvertRow<Raw, false, 2>, ConvertRow<Raw, false, 3>,
       ConvertRow<Raw, false, 4>},
      {ConvertRow<Raw, kSwaps, 1>, ConvertRow<Raw, kSwaps, 2>, ConvertRow<Raw, kSwaps, 3>,
       ConvertRow<Raw, kSwaps, 4>}};
  // Big-endian samples with three channels use entry [1][2]. The channel count must be 1 to 4,
  // which the caller has checked through the pixel format.
  const RowConverter convert_row =
      kConverters[pixels.format.endianness == VORN_ENDIAN_BIG][pixels.format.num_channels - 1];

  const uint8_t* const first = pixels.data + channel * sizeof(Raw);
  // The plane sets how many rows and samples are read, so the input must cover at least its size.
  // The row stride is in bytes.
  return RunParallel(runner, plane.ysize(), NoopThreadInit, [&](uint32_t y, size_t /*thread*/) {
    convert_row(first + y * pixels.row_stride, plane.xsize(), convert, plane.Row(y));
  });
}

template <typename Raw>
Status ConvertIntegerRows(const InterleavedPixels& pixels, size_t channel, RunnerHandle runner,
                          FloatPlane& plane) {
  // The sample type must be the smallest that holds the bits: 10 bits need two bytes and are
  // divided by 1023. A larger stored value is not clamped and comes out above 1.
  VORN_REQUIRE(DivCeil(pixels.bits_per_sample, 8) == sizeof(Raw));
  const float scale = 1.0f / static_cast<float>(LowBitsMask(pixels.bits_per_sample));
  const auto convert = [scale](Raw value) { return static_cast<float>(value) * scale; };
  return ConvertRows<Raw>(pixels, channel, convert, runner, plane);
}

}  // namespace

Status ConvertChannelToFloatPlane(const InterleavedPixels& pixels, size_t channel,
                                  RunnerHandle runner, FloatPlane& plane) {
  VORN_REQUIRE(IsValidPixelFormat(pixels.format) && channel < pixels.format.num_channels);
  switch (pixels.format.data_type) {
    case VORN_SAMPLE_UINT8:
      return ConvertIntegerRows<uint8_t>(pixels, channel, runner, plane);
    case VORN_SAMPLE_UINT16:
      return ConvertIntegerRows<uint16_t>(pixels, channel, runner, plane);
    case VORN_SAMPLE_FLOAT16:
      if (pixels.exact_halves) {
        return ConvertRows<uint16_t>(
            pixels, channel, [](uint16_t half) { return WidenHalfFloat<true>(half); }, runner,
            plane);
      }
      return ConvertRows<uint16_t>(
          pixels, channel, [](uint16_t half) { return WidenHalfFloat<false>(half); }, runner,
          plane);
    case VORN_SAMPLE_FLOAT32:
      // The samples are loaded as integers so that any byte swap happens before the bits are taken
      // as a float.
      return ConvertRows<uint32_t>(
          pixels, channel, [](uint32_t bits) { return BitCast<float>(bits); }, runner, plane);
  }
  return Status::Error();
}

}  // namespace vorn
