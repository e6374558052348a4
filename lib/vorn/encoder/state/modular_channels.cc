/*
 * Converts the float planes of a frame or region into the integer channels of a ModularImage.
 * ConvertToModularImage appends the colour channels first, if the frame codes colour as Modular,
 * and then the extra channels. ChannelConverter runs each plane through a row function, in
 * parallel over the rows: integer samples are scaled and rounded, float samples become their bit
 * patterns at the target depth, and XYB uses the factors of the dequantisation tables. The order
 * of the calls matters, because XYB's B is stored relative to the Y channel already in the image.
 */
#include "vorn/encoder/state/modular_channels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "vorn/base/function_ref.h"
#include "vorn/base/integer_math.h"
#include "vorn/base/simd.h"

namespace vorn {
namespace {

constexpr uint32_t kFloatMantissaBits = 23;

// Halves go away from zero. Rows are padded to whole vectors.
void ScaleAndRoundRow(const float* in, float factor, size_t xsize, int32_t* out) {
  // Truncation after adding half with the sample's sign rounds to nearest: -2.5 becomes -3.0 and
  // then -3. The last step may write past `xsize`, into the row's padding.
  for (size_t x = 0; x < xsize; x += kLanes) {
    const Float4 sample = Load(in + x);
    Store(TruncateToInt(sample * factor + CopySign(Broadcast(0.5f), sample)), out + x);
  }
}

// Works in double because a float has no room for the added half at high depths. At 24 bits, a
// sample of 1.0 gives 16777215, and adding 0.5 in float would round that up to 16777216.
void ScaleAndRoundRowPrecisely(const float* in, double factor, size_t xsize, int32_t* out) {
  for (size_t x = 0; x < xsize; ++x) {
    const double sample = in[x];
    out[x] = SaturatingCast<int32_t>(sample * factor + std::copysign(0.5, sample));
  }
}

// `bits` has the sign, exponent and mantissa packed into the low bits of the word. `is_exact`
// tells whether the narrowing lost nothing.
struct NarrowFloat {
  uint32_t bits;
  bool is_exact;
};

// Rounds to nearest. The largest exponent counts as an ordinary one for finite values, so that the
// stand-ins of half-float infinities and NaN get their bits back; what lies beyond becomes
// infinite. A NaN keeps the top of its payload, and becomes the quiet NaN where none of it is left.
NarrowFloat ToNarrowFloat(float value, const BitDepth& depth) {
  // For a 16-bit float with 5 exponent bits, the sign is at bit 15, 10 mantissa bits remain, the
  // bias is 15 and infinity is 0x7C00.
  constexpr int32_t kFloatBias = 127;

  const uint32_t sign_position = depth.bits_per_sample - 1;
  const uint32_t mantissa_bits = sign_position - depth.exponent_bits;
  const int32_t bias = (1 << (depth.exponent_bits - 1)) - 1;
  const uint32_t bits = BitCast<uint32_t>(value);
  const uint32_t sign = bits >> 31 << sign_position;
  const auto infinity = static_cast<uint32_t>(LowBitsMask(depth.exponent_bits) << mantissa_bits);
  if (std::isinf(value)) return {sign | infinity, true};
  if (std::isnan(value)) {
    const uint32_t float_payload = bits & LowBitsMask(kFloatMantissaBits);
    const uint32_t payload = float_payload >> (kFloatMantissaBits - mantissa_bits);
    // A mantissa of 0 under the largest exponent would read as infinity, so a NaN whose payload is
    // shifted out entirely needs this bit.
    const uint32_t quiet = 1u << (mantissa_bits - 1);
    const bool is_exact =
        payload != 0 && payload << (kFloatMantissaBits - mantissa_bits) == float_payload;
    return {sign | infinity | (payload != 0 ? payload : quiet), is_exact};
  }

  const uint32_t stored_exponent = bits >> kFloatMantissaBits & 0xFF;
  // A stored exponent of 0 marks zero or a subnormal float, which has no implicit leading 1 and
  // shares its scale with exponent 1. The maximum in the next statement covers that second part.
  const uint64_t significand = (bits & LowBitsMask(kFloatMantissaBits)) |
                               uint64_t{stored_exponent != 0} << kFloatMantissaBits;
  const int32_t exponent = static_cast<int32_t>(std::max(stored_exponent, 1u)) - kFloatBias + bias;

  // Below the smallest exponent, the significand moves right instead.
  const uint32_t subnormal_shift = static_cast<uint32_t>(std::clamp(1 - exponent, 0, 32));
  // The clamp above keeps this shift below 64, as the 64-bit operands need. At the full 32 extra
  // places, half a unit plus the significand is still less than one unit, so such tiny values
  // become 0.
  const uint32_t shift = kFloatMantissaBits - mantissa_bits + subnormal_shift;
  // Adds half a unit before shifting, so ties move away from zero in magnitude. For 1.0 as a
  // 16-bit float, the shift is 13 and `rounded` is 1024. The exponent is 15, so the magnitude is
  // 14 * 1024 + 1024 = 0x3C00.
  const uint64_t rounded = (significand + (uint64_t{1} << shift >> 1)) >> shift;
  // The significand's leading 1 carries into the exponent.
  const uint64_t magnitude =
      (static_cast<uint64_t>(std::max(exponent - 1, 0)) << mantissa_bits) + rounded;

  // At 16 bits, 65536 gives 0x7C00 and passes as an ordinary value, while 131072 gives 0x8000,
  // which would run into the sign bit. A mantissa that rounds up past the largest exponent is
  // caught here as well.
  if (magnitude >> sign_position != 0) return {sign | infinity, false};
  // Shifting back restores the significand only if no set bit was dropped.
  return {sign | static_cast<uint32_t>(magnitude), rounded << shift == significand};
}

// At 32 bits the pattern is copied as it is, NaN payloads included, and the sign bit becomes the
// sign of the integer. At smaller depths, a row that has to be exact fails on the first sample
// that does not fit, instead of being rounded silently.
Status CopyFloatBitsRow(const float* in, const BitDepth& depth, bool must_be_exact, size_t xsize,
                        int32_t* out) {
  if (depth.bits_per_sample == 32) {
    VORN_REQUIRE(depth.exponent_bits == 8);
    std::memcpy(out, in, xsize * sizeof(float));
    return Status::Ok();
  }
  for (size_t x = 0; x < xsize; ++x) {
    const NarrowFloat narrow = ToNarrowFloat(in[x], depth);
    VORN_REQUIRE(narrow.is_exact || !must_be_exact);
    out[x] = static_cast<int32_t>(narrow.bits);
  }
  return Status::Ok();
}

// Appends channels to an image. Each plane is freed as soon as its channel exists.
class ChannelConverter {
 public:
  ChannelConverter(size_t x0, size_t y0, RunnerHandle runner, ModularImage& image)
      : x0_(x0), y0_(y0), runner_(runner), image_(image) {}

  Status AppendSamples(FloatPlane plane, ModularChannel shape, const BitDepth& depth,
                       bool must_be_exact) {
    if (!depth.floating_point) {
      // The largest sample value has to fit in an int32_t. At 31 bits it is 2147483647, and at 8
      // bits a sample of 1.0 becomes 255.
      VORN_REQUIRE(depth.bits_per_sample < 32);
      const double max_value = static_cast<double>(LowBitsMask(depth.bits_per_sample));
      return AppendScaled(std::move(plane), std::move(shape), max_value, depth);
    }
    const size_t xsize = shape.width;
    return ConvertFloatRows(plane, std::move(shape), [&](const float* in, size_t, int32_t* out) {
      return CopyFloatBitsRow(in, depth, must_be_exact, xsize, out);
    });
  }

  // `depth` only decides between float and double arithmetic, and the scale is entirely in
  // `factor`.
  Status AppendScaled(FloatPlane plane, ModularChannel shape, double factor,
                      const BitDepth& depth) {
    const size_t xsize = shape.width;
    return ConvertFloatRows(plane, std::move(shape), [&](const float* in, size_t, int32_t* out) {
      if (depth.bits_per_sample < kFloatMantissaBits) {
        ScaleAndRoundRow(in, static_cast<float>(factor), xsize, out);
      } else {
        ScaleAndRoundRowPrecisely(in, factor, xsize, out);
      }
      return Status::Ok();
    });
  }

  // XYB's B is coded as its difference from Y, which is channel 0.
  Status AppendBMinusY(FloatPlane plane, ModularChannel shape, float factor) {
    const size_t xsize = shape.width;
    return ConvertFloatRows(plane, std::move(shape), [&](const float* in, size_t y, int32_t* out) {
      const int32_t* const luma = image_.channels[0].Row(y);
      for (size_t x = 0; x < xsize; ++x) {
        // Wrapping arithmetic keeps the difference defined even when saturated values lie at
        // opposite ends of the range. Adding Y back with the same wrapping restores B.
        out[x] = WrappingSub(SaturatingCast<int32_t>(in[x] * factor + 0.5f), luma[x]);
      }
      return Status::Ok();
    });
  }

 private:
  using RowConverter = FunctionRef<Status(const float* in, size_t y, int32_t* out)>;

  // The channel joins the image only once all rows have succeeded, so a failure leaves no partly
  // filled channel behind. It also means that the channel list does not move while AppendBMinusY
  // reads channel 0 from several threads. The plane has to hold the whole channel starting at the
  // region's origin.
  Status ConvertFloatRows(const FloatPlane& plane, ModularChannel channel, RowConverter convert) {
    const Rect rect{x0_, y0_, channel.width, channel.height};
    VORN_REQUIRE(rect.FitsIn(plane.xsize(), plane.ysize()));
    VORN_TRY(channel.Shrink(image_.memory));
    VORN_TRY(RunParallel(runner_, rect.ysize, NoopThreadInit, [&](uint32_t y, size_t /*thread*/) {
      return convert(rect.Row(plane, y), y, channel.Row(y));
    }));
    image_.channels.push_back(std::move(channel));
    return Status::Ok();
  }

  const size_t x0_;
  const size_t y0_;
  const RunnerHandle runner_;
  ModularImage& image_;
};

Status AppendColorChannels(const FrameHeader& header, const EncodingParams& params,
                           FloatImage color, const SharedFrameState& frame,
                           ChannelConverter& converter) {
  const BitDepth& depth = header.headers->metadata.bit_depth;
  // Sizes round up so that a partial last sample is kept: 5 columns at a horizontal shift of 1
  // give 3.
  const auto shape = [&](size_t c) {
    const uint32_t hshift = header.chroma_subsampling.HShift(c);
    const uint32_t vshift = header.chroma_subsampling.VShift(c);
    return ModularChannel(DivCeil(frame.sizes.xsize, 1u << hshift),
                          DivCeil(frame.sizes.ysize, 1u << vshift), static_cast<int>(hshift),
                          static_cast<int>(vshift));
  };

  if (header.color_transform == ColorTransform::kXyb) {
    const std::array<float, 3>& factors = frame.dequant_tables.lf_inverse_factors();
    // Y goes first, so that it is channel 0 by the time B is converted.
    VORN_TRY(converter.AppendScaled(std::move(color[1]), shape(1), factors[1], depth));
    VORN_TRY(converter.AppendScaled(std::move(color[0]), shape(0), factors[0], depth));
    return converter.AppendBMinusY(std::move(color[2]), shape(2), factors[2]);
  }
  // Resampling or the compensation for the smoothing filter leaves samples that need not fit the
  // target depth, so they may be rounded there. Only float samples are checked at all.
  const bool must_be_exact =
      params.IsLosslessModular() && header.upsampling == 1 && !header.restoration_filter.gabor;
  for (size_t c = 0; c < NumModularColorChannels(header); ++c) {
    VORN_TRY(converter.AppendSamples(std::move(color[c]), shape(c), depth, must_be_exact));
  }
  return Status::Ok();
}

}  // namespace

// Grey needs one channel only without a colour transform. With one, the frame has three channels
// even if the image is grey.
size_t NumModularColorChannels(const FrameHeader& header) {
  if (!header.IsModular()) return 0;
  const bool is_gray = header.headers->metadata.color_encoding.IsGray();
  return is_gray && header.color_transform == ColorTransform::kNone ? 1 : 3;
}

// XYB samples are scaled to integers even if the image itself holds floats.
bool StoresColorAsFloatBits(const FrameHeader& header) {
  return header.headers->metadata.bit_depth.floating_point &&
         header.color_transform != ColorTransform::kXyb;
}

ValueOrStatus<ModularImage> ConvertToModularImage(const FrameHeader& header,
                                                  const EncodingParams& params, FramePlanes planes,
                                                  const SharedFrameState& frame,
                                                  RunnerHandle runner) {
  const ImageMetadata& metadata = header.headers->metadata;
  const FrameSizes& sizes = frame.sizes;
  ModularImage image(frame.memory, sizes.xsize, sizes.ysize,
                     static_cast<int>(metadata.bit_depth.bits_per_sample));
  ChannelConverter converter(planes.x0, planes.y0, runner, image);
  if (header.IsModular()) {
    VORN_TRY(AppendColorChannels(header, params, std::move(planes.color), frame, converter));
  }

  // The planes are indexed by the metadata's extra channels below, so the counts have to agree.
  VORN_REQUIRE(planes.extra_channels.size() == metadata.extra_channels.size());
  for (size_t i = 0; i < metadata.extra_channels.size(); ++i) {
    const uint32_t upsampling = header.extra_channel_upsampling[i];
    // The shift is relative to the colour channels and may be negative. With colour upsampled by 2
    // and the extra channel by 1, it is 0 - 1 = -1: the channel is twice as fine as the coded
    // colour.
    const int shift = static_cast<int>(CeilLog2(upsampling) - CeilLog2(header.upsampling));
    ModularChannel shape(DivCeil(sizes.xsize_upsampled, upsampling),
                         DivCeil(sizes.ysize_upsampled, upsampling), shift, shift);
    const bool must_be_exact = params.ExtraChannelDistance(i) == 0.0f && upsampling == 1;
    VORN_TRY(converter.AppendSamples(std::move(planes.extra_channels[i]), std::move(shape),
                                     metadata.extra_channels[i].bit_depth, must_be_exact));
  }
  return image;
}

}  // namespace vorn
