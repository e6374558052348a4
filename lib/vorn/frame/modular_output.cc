/*
 * Converts decoded integer channels to rows of floats for the render pipeline.
 * WriteToPipelineInput pairs channels with regions of the input: the colours fill regions 0 to 2
 * and the extra channels follow. ChannelWriter checks the pair, finds the group's part of the
 * channel and hands its rows to a row converter, which scales integers, adds Y back to B, or
 * widens the bits of narrow floats. A failed check ends the work, possibly with earlier channels
 * already written.
 */
#include "vorn/frame/modular_output.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "vorn/base/integer_math.h"
#include "vorn/base/simd.h"

namespace vorn {
namespace {

constexpr size_t kNumColorRegions = 3;
// Deeper samples would not survive the product in single precision.
constexpr uint32_t kMaxSinglePrecisionBits = 22;

constexpr int32_t kFloatMantissaBits = 23;
constexpr int32_t kFloatExponentBits = 8;
constexpr int32_t kFloatExponentBias = 127;

// The rows of both sides are padded to whole vectors, so there is no scalar tail.
void ScaleRow(const int32_t* in, float factor, size_t count, float* out) {
  for (size_t x = 0; x < count; x += kLanes) Store(ToFloat(Load(in + x)) * factor, out + x);
}

void AddAndScaleRow(const int32_t* a, const int32_t* b, float factor, size_t count, float* out) {
  for (size_t x = 0; x < count; x += kLanes) {
    Store(ToFloat(Load(a + x) + Load(b + x)) * factor, out + x);
  }
}

// An int32_t is exact in double precision, while single precision holds every whole number only up
// to 2^24.
void ScaleRowPrecisely(const int32_t* in, double factor, size_t count, float* out) {
  for (size_t x = 0; x < count; ++x) out[x] = static_cast<float>(in[x] * factor);
}

// The bits of the float, without its sign. As in IEEE 754, the largest exponent marks infinities
// and NaN, whose payload keeps its place at the top of the mantissa.
uint32_t WidenFloatMagnitude(uint32_t magnitude, int32_t exponent_bits, int32_t mantissa_bits) {
  constexpr uint32_t kFloatInfinity = 0x7F800000;
  // Zero has no leading one for the subnormal case below to find.
  if (magnitude == 0) return 0;
  // The exponent and the mantissa, in their places but with the narrow format's bias.
  const uint32_t aligned = magnitude << (kFloatMantissaBits - mantissa_bits);
  const auto largest_exponent = static_cast<uint32_t>(LowBitsMask(exponent_bits));
  if (aligned >> kFloatMantissaBits == largest_exponent) {
    return kFloatInfinity | (aligned & LowBitsMask(kFloatMantissaBits));
  }
  // A 5-bit exponent has bias 15, so `rebias` is 112. The half float 1.0, 0x3C00, is aligned to
  // 0x07800000 and becomes 0x3F800000.
  const auto rebias = static_cast<uint32_t>(kFloatExponentBias - ((1 << (exponent_bits - 1)) - 1));
  const bool is_subnormal = aligned >> kFloatMantissaBits == 0;
  if (!is_subnormal || exponent_bits == kFloatExponentBits) {
    return aligned + (rebias << kFloatMantissaBits);
  }
  // Its leading one moves into the exponent field, and there makes the exponent of subnormals, 1.
  const uint32_t shift = kFloatMantissaBits - FloorLog2(aligned);
  // The smallest half float, with magnitude 1, is aligned to 1 << 13, so `shift` is 10 and the
  // result 0x33800000, which is 2^-24. With at most 7 exponent bits here, `rebias` is at least 64
  // and `shift` at most 23, so the difference can't go below zero.
  return (aligned << shift) + ((rebias - shift) << kFloatMantissaBits);
}

class ChannelWriter {
 public:
  ChannelWriter(const ModularImage& image, const Rect& rect, const PipelineGroupInput& input)
      : image_(image), rect_(rect), input_(input) {}

  // Samples from 0 to 2^bits - 1, or floats.
  Status WriteSamples(size_t channel, const BitDepth& depth, size_t region) const {
    VORN_REQUIRE(FitsModularSample(depth));
    if (depth.floating_point) {
      return WriteRows(channel, region, [&](const int32_t* in, size_t, size_t count, float* out) {
        IntBitsToFloatRow(in, depth, count, out);
      });
    }
    // For 8 bits the factor is 1 / 255, so 255 becomes 1.0; samples outside the range aren't
    // clamped.
    const double factor = 1.0 / static_cast<double>(LowBitsMask(depth.bits_per_sample));
    return WriteScaled(channel, factor, depth.bits_per_sample, region);
  }

  // XYB is coded as Y, X and B - Y, in the steps of the LF image.
  Status WriteXyb(const std::array<float, 3>& steps) const {
    VORN_TRY(WriteScaled(1, steps[0], 0, 0));
    VORN_TRY(WriteScaled(0, steps[1], 0, 1));
    // The conversion below also reads channel 0, while WriteRows checks just the channel it is
    // given.
    VORN_TRY(image_.CheckChannelRange(0, 2));
    return WriteRows(2, 2, [&](const int32_t* in, size_t y, size_t count, float* out) {
      AddAndScaleRow(in, rect_.Row(image_.channels[0], y), steps[2], count, out);
    });
  }

 private:
  Status WriteScaled(size_t channel, double factor, uint32_t bits, size_t region) const {
    // XYB passes 0 for `bits`, which leaves the choice to the image's own bit depth.
    const bool precisely =
        std::max(bits, static_cast<uint32_t>(image_.bit_depth)) > kMaxSinglePrecisionBits;
    return WriteRows(channel, region, [&](const int32_t* in, size_t, size_t count, float* out) {
      if (precisely) return ScaleRowPrecisely(in, factor, count, out);
      ScaleRow(in, static_cast<float>(factor), count, out);
    });
  }

  // convert(samples, row within the group, count, floats)
  template <typename Convert>
  Status WriteRows(size_t channel, size_t region, const Convert& convert) const {
    constexpr int kMaxShift = 3;
    VORN_REQUIRE(channel < image_.channels.size() && region < input_.NumChannels());
    const ModularChannel& from = image_.channels[channel];
    VORN_REQUIRE(!from.empty() && std::min(from.hshift, from.vshift) >= 0 &&
                 std::max(from.hshift, from.vshift) <= kMaxShift);
    // The origin is rounded down and the size up: at a shift of 1, 101 pixels from 256 are 51
    // samples from 128.
    const Rect source =
        Rect{rect_.x0 >> from.hshift, rect_.y0 >> from.vshift,
             DivCeil(rect_.xsize, 1 << from.hshift), DivCeil(rect_.ysize, 1 << from.vshift)}
            .ClippedTo(from.plane.xsize(), from.plane.ysize());
    const PlaneRegion target = input_.Region(region);
    VORN_REQUIRE(source.xsize == target.rect.xsize && source.ysize == target.rect.ysize);
    for (size_t y = 0; y < source.ysize; ++y)
      convert(source.Row(from, y), y, source.xsize, target.Row(y));
    return Status::Ok();
  }

  const ModularImage& image_;
  const Rect rect_;
  const PipelineGroupInput& input_;
};

}  // namespace

size_t NumCodedColorChannels(const FrameHeader& header) {
  const bool is_gray = header.headers->metadata.color_encoding.IsGray();
  return is_gray && header.color_transform == ColorTransform::kNone ? 1 : 3;
}

Status WriteToPipelineInput(const FrameHeader& header, const DequantTables& dequant_tables,
                            const ModularImage& image, const Rect& rect,
                            const PipelineGroupInput& input) {
  VORN_ASSERT(image.transforms.empty());
  const ImageMetadata& metadata = header.headers->metadata;
  const ChannelWriter writer(image, rect, input);

  // When the frame isn't Modular, no colour region is written here and the extra channels are
  // counted from channel 0 of the image.
  const size_t num_colors = header.IsModular() ? NumCodedColorChannels(header) : 0;
  if (num_colors > 0 && header.color_transform == ColorTransform::kXyb) {
    VORN_TRY(writer.WriteXyb(dequant_tables.lf_factors()));
  } else if (num_colors > 0) {
    for (size_t c = 0; c < kNumColorRegions; ++c) {
      // A single grey channel is repeated in all three colour regions.
      VORN_TRY(writer.WriteSamples(num_colors == 1 ? 0 : c, metadata.bit_depth, c));
    }
  }
  // After one grey channel, extra channel 0 is channel 1 of the image but still goes to region 3.
  for (size_t k = 0; k < metadata.extra_channels.size(); ++k) {
    VORN_TRY(writer.WriteSamples(num_colors + k, metadata.extra_channels[k].bit_depth,
                                 kNumColorRegions + k));
  }
  return Status::Ok();
}

void IntBitsToFloatRow(const int32_t* in, const BitDepth& depth, size_t count, float* out) {
  // At 32 bits the samples already hold a whole float's bits, and the exponent size isn't
  // consulted.
  if (depth.bits_per_sample == 32) {
    std::memcpy(out, in, count * sizeof(float));
    return;
  }
  const auto sign_position = static_cast<int32_t>(depth.bits_per_sample) - 1;
  const auto exponent_bits = static_cast<int32_t>(depth.exponent_bits);
  const int32_t mantissa_bits = sign_position - exponent_bits;
  VORN_ASSERT(exponent_bits <= kFloatExponentBits && mantissa_bits <= kFloatMantissaBits);
  for (size_t x = 0; x < count; ++x) {
    const auto bits = static_cast<uint32_t>(in[x]);
    const uint32_t magnitude = bits & ((1u << sign_position) - 1);
    // The shift by 31 keeps the sign bit alone, even if a negative sample has ones above it. The
    // half float 0xBC00 splits into sign 1 and magnitude 0x3C00, giving -1.0.
    out[x] = BitCast<float>((bits >> sign_position) << 31 |
                            WidenFloatMagnitude(magnitude, exponent_bits, mantissa_bits));
  }
}

}  // namespace vorn
