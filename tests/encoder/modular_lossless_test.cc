/*
 * Checks that lossless encoding returns the samples bit for bit, or fails when the image's
 * declared format can't hold them. Small generators draw pictures from a callback, and the tests
 * encode them with lossless settings plus a few options, decode the result and compare bytes or
 * bit patterns. A table of option values drives two of the tests: one runs each value through a
 * lossless encode, the other tries the sample-changing values before and after lossless mode is
 * switched on. Generators use fixed seeds, so separate encodes of the same picture can be compared
 * by size or by bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

#include "frame_checks.h"
#include "support/random.h"
#include "support/thread_pool.h"
#include "support/tracking_memory.h"
#include "vorn/base/integer_math.h"

namespace vorn::test {
namespace {

// Calls the callback once per sample, row by row, with the channel varying fastest. Callbacks that
// hold a random generator or a current colour depend on this order: changing the loops changes the
// pictures, and FewColors would no longer give one pixel a single colour. The returned value is a
// raw bit pattern, so float pictures need their bits, not their numeric value.
template <typename Sample>
Picture Draw(size_t xsize, size_t ysize, uint32_t channels, VornSampleType type, Sample sample) {
  Picture picture(xsize, ysize, channels, type);
  for (size_t y = 0; y < ysize; ++y) {
    for (size_t x = 0; x < xsize; ++x) {
      for (size_t c = 0; c < channels; ++c) picture.Set(x, y, c, sample(x, y, c));
    }
  }
  return picture;
}

// The depth is also the seed, so one depth gives the same sequence of draws in each run. Masking
// keeps the low bits: with 12 bits the samples run from 0 to 4095 even when stored as 16-bit
// integers.
Picture RandomBits(size_t xsize, size_t ysize, uint32_t channels, VornSampleType type, int bits) {
  Random random(bits);
  return Draw(xsize, ysize, channels, type,
              [&](size_t, size_t, size_t) { return random.Bits() & LowBitsMask(bits); });
}

// Draws runs of at most nine colours. A new colour index, 0 to 8, is picked only at channel 0, so
// the remaining channels of that pixel follow the same index. Index 2 gives 116, then (116 + 166)
// % 256 = 26, then (116 + 332) % 256 = 192.
Picture FewColors(size_t xsize, size_t ysize, uint32_t channels) {
  Random random(1);
  size_t color = 0;
  return Draw(xsize, ysize, channels, VORN_SAMPLE_UINT8, [&](size_t, size_t, size_t c) {
    if (c == 0 && random.OneIn(3)) color = random.Below(9);
    return (color * color * 29 + c * color * 83) % 256;
  });
}

// The expectation is not fatal: a failed encode marks the test as failed but still returns the
// size of whatever bytes the result holds, so a size comparison after it may fail as well.
size_t SizeOf(const Picture& picture, const EncodeSettings& settings) {
  const EncodeResult result = EncodeImage(picture, settings);
  EXPECT_TRUE(result.ok());
  return result.bytes.size();
}

// The size comparison is strict and made on the photograph alone: effort 7 has to produce a
// smaller file than effort 2, not merely an equal one.
TEST(ModularLossless, IsExactAtEveryEffortAndGainsFromMore) {
  const Picture photo = MakePhoto(70, 50, 4);
  for (int effort = 2; effort <= 10; ++effort) {
    EXPECT_TRUE(ComesBackExactly(photo, Lossless(effort))) << effort;
    EXPECT_TRUE(ComesBackExactly(FewColors(40, 30, 3), Lossless(effort))) << effort;
  }
  EXPECT_LT(SizeOf(photo, Lossless(7)), SizeOf(photo, Lossless(2)));
}

// Sizes may tie here, since the higher effort only has to be no worse than effort 10 on either
// picture.
TEST(ModularLossless, TheHighestEffortIsExactAndBeatsTheOneBelow) {
  for (const Picture& picture : {MakePhoto(20, 12, 3), FewColors(20, 12, 3)}) {
    EXPECT_TRUE(ComesBackExactly(picture, Lossless(11)));
    EXPECT_LE(SizeOf(picture, Lossless(11)), SizeOf(picture, Lossless(10)));
  }
}

TEST(ModularLossless, IsExactForAwkwardShapes) {
  // Covers a single pixel, a single row and a single column, a shape just past 128 in both
  // directions, and one that is very wide but only three rows high. With group size shift 0 the
  // larger shapes are cut into several groups, leaving narrow remainders at the edges: 129 leaves
  // a last column one pixel wide.
  const std::pair<size_t, size_t> shapes[] = {{1, 1}, {201, 1}, {1, 500}, {129, 130}, {1030, 3}};
  for (const auto& [xsize, ysize] : shapes) {
    for (const int squeeze : {-1, 0, 1}) {
      const EncodeSettings settings = Lossless(4, {{VORN_OPTION_MODULAR_GROUP_SIZE_SHIFT, 0},
                                                   {VORN_OPTION_SQUEEZE_PROGRESSIVE, squeeze}});
      EXPECT_TRUE(ComesBackExactly(MakePhoto(xsize, ysize, 3), settings))
          << xsize << "x" << ysize << " squeeze " << squeeze;
    }
  }
}

TEST(ModularLossless, IsExactAtEveryIntegerDepth) {
  // Includes depths on both sides of the byte boundary. Depths up to 8 are stored in bytes and
  // deeper ones in 16-bit samples, so most of these leave unused high bits in the storage type.
  for (const int bits : {1, 2, 7, 8, 9, 12, 15, 16}) {
    for (const uint32_t channels : {1, 2, 3, 4}) {
      Picture picture =
          RandomBits(19, 11, channels, bits > 8 ? VORN_SAMPLE_UINT16 : VORN_SAMPLE_UINT8, bits);
      // Odd channel counts take effort 7 and even ones effort 3, which spreads two efforts over
      // the loop without doubling the number of encodes.
      EncodeSettings settings = Lossless(channels % 2 ? 7 : 3);
      // The samples are already numbers at the image's own depth, as RandomBits masks them: full
      // scale for 12 bits is 4095, not 65535.
      settings.samples_at_image_depth = true;
      settings.info = BasicInfoOf(picture, false);
      settings.info->bits_per_sample = bits;
      // Two and four channels mean that the last one is alpha, which has a depth of its own to
      // declare.
      if (channels % 2 == 0) settings.info->alpha_bits = bits;
      EXPECT_TRUE(ComesBackExactly(picture, settings)) << bits << " bits, " << channels;
    }
  }
}

// Such samples can only travel as floats. The extra channel is deeper than the colour.
TEST(ModularLossless, IsExactForIntegersOfMoreThan16Bits) {
  for (const int bits : {17, 22, 23, 24}) {
    Random random(bits);
    const auto sample_of = [&](int depth) {
      // The generator is captured by reference, so the colour picture and the extra channel
      // continue one sequence instead of repeating it. The depth must be captured by value because
      // the parameter is gone once sample_of returns.
      return [&random, depth](size_t, size_t, size_t) {
        const double max = LowBitsMask(depth);
        // Draws an integer from 0 to max and scales it into 0 to 1. Rounding to a float moves it
        // by at most 2^-25, so even at 24 bits, multiplying by 2^24 - 1 gives an error below one
        // half, and rounding finds the same integer again.
        return BitCast<uint32_t>(static_cast<float>(random.Below(max + 1) / max));
      };
    };
    const Picture picture = Draw(30, 20, 3, VORN_SAMPLE_FLOAT32, sample_of(bits));
    EncodeSettings settings = Lossless(5);
    settings.info = BasicInfoOf(picture, false);
    settings.info->bits_per_sample = bits;
    // Zero exponent bits declare integer samples, although the buffers handed over hold floats.
    settings.info->exp_bits = 0;
    settings.extra_channels = {Draw(30, 20, 1, VORN_SAMPLE_FLOAT32, sample_of(24))};
    VornEncoderInitExtraChannelInfo(VORN_CHANNEL_DEPTH, &settings.extra_infos.emplace_back());
    settings.extra_infos[0].bits_per_sample = 24;

    const DecodedFile decoded = DecodeLike(picture, EncodeImage(picture, settings).bytes);
    ASSERT_TRUE(decoded.ok());
    // Compares the integers that the floats stand for, not their bits, so a decoder may round the
    // division differently without failing. The products are computed in double, where a 24-bit
    // significand times a 24-bit maximum is exact.
    const auto count_changed = [](const Picture& original, const Pixels& pixels, int depth) {
      const double max = LowBitsMask(depth);
      size_t changed = 0;
      for (size_t i = 0; i < 30 * 20; ++i) {
        changed += std::lround(BitCast<float>(original.Get(i % 30, i / 30, 0)) * max) !=
                   std::lround(pixels.At(i % 30, i / 30) * max);
      }
      return changed;
    };
    const DecodedFrame& frame = decoded.frames[0];
    EXPECT_EQ(count_changed(picture, frame.color, bits), 0u) << bits;
    EXPECT_EQ(count_changed(settings.extra_channels[0], frame.extra_channels[0], 24), 0u) << bits;
  }
}

// Subnormals, infinities and NaN included.
TEST(ModularLossless, KeepsEveryFloatBitPattern) {
  // 128 * 128 * 4 is 65536, so each 16-bit pattern occurs exactly once: x fills the low 7 bits, y
  // the next 7 and the channel the top 2. For example, channel 1, row 124, column 0 is 0x4000 |
  // 0x3E00 = 0x7E00, a quiet NaN.
  Picture halves = Draw(128, 128, 4, VORN_SAMPLE_FLOAT16,
                        [](size_t x, size_t y, size_t c) { return c << 14 | y << 7 | x; });
  // Changing the byte order after drawing leaves the stored bytes alone and only changes how they
  // are read. Swapping the bytes of all 65536 patterns yields the same set, so the coverage stays
  // complete.
  halves.format.endianness = VORN_ENDIAN_BIG;
  EXPECT_TRUE(ComesBackExactly(halves, Lossless(3)));

  Picture floats = RandomBits(31, 17, 4, VORN_SAMPLE_FLOAT32, 32);
  const uint32_t specials[] = {0x7F800000, 0xFF800000, 0x7FC00001, 0x80000000, 1, 0x7FFFFFFF};
  // Random bits seldom hit these patterns, so they are planted in row 1, one per column, moving
  // through the channels. Index 3, negative zero, lands in channel 3, the alpha channel.
  for (size_t i = 0; i < std::size(specials); ++i) floats.Set(i, 1, i % 4, specials[i]);
  for (const int effort : {2, 3, 7, 9}) {
    EXPECT_TRUE(ComesBackExactly(floats, Lossless(effort))) << effort;
  }
}

// In half-float images, and in wider ones that are given half floats.
TEST(ModularLossless, HalfFloatSpecialsComeBackAsIeeeValuesInEveryFloatOutput) {
  // Pairs a half with the single it must widen to. The 10 fraction bits move up by 13, so the NaN
  // 0x7C01 becomes 0x7F802000 with its quiet bit still clear. Subnormal halves become normal
  // singles, as 0x0001 shows.
  const struct {
    uint16_t half;
    uint32_t single;
  } kCases[] = {
      {0x7C00, 0x7F800000},  // infinity
      {0xFC00, 0xFF800000},  // -infinity
      {0x7E00, 0x7FC00000},  // quiet NaN
      {0x7C01, 0x7F802000},  // signalling NaN, its payload kept
      {0xFFFF, 0xFFFFE000},  // negative NaN, every payload bit set
      {0x7BFF, 0x477FE000},  // 65504, the largest finite half
      {0x0400, 0x38800000},  // 2^-14, the smallest normal half
      {0x0001, 0x33800000},  // 2^-24
      {0x83FF, 0xB87FC000},  // -1023 * 2^-24
  };
  const size_t count = std::size(kCases);
  // Shifting the case by the channel puts each pattern into all four channels, alpha included.
  // Column 8, channel 3 takes case 11 % 9 = 2, the quiet NaN.
  const auto half_at = [&](size_t x, size_t c) { return kCases[(x + c) % count].half; };
  const Picture picture = Draw(count, 1, 4, VORN_SAMPLE_FLOAT16,
                               [&](size_t x, size_t, size_t c) { return half_at(x, c); });
  const struct {
    uint32_t bits, exponent_bits;
    int effort;
  } kImages[] = {{16, 5, 1}, {16, 5, 3}, {24, 7, 3}, {32, 8, 2}};
  for (const auto& image : kImages) {
    SCOPED_TRACE(testing::Message()
                 << image.bits << "/" << image.exponent_bits << " bits, effort " << image.effort);
    EncodeSettings settings = Lossless(image.effort);
    settings.info = BasicInfoOf(picture, false);
    settings.info->bits_per_sample = settings.info->alpha_bits = image.bits;
    settings.info->exp_bits = settings.info->alpha_exp_bits = image.exponent_bits;
    const EncodeResult encoded = EncodeImage(picture, settings);
    ASSERT_TRUE(encoded.ok());
    // Only the 16-bit image has the same format as the input, so the bytes are compared directly
    // for it alone; the wider images are checked through the float output below.
    if (image.bits == 16) {
      EXPECT_EQ(DecodeLike(picture, encoded.bytes).frames.at(0).color.bytes, picture.bytes);
    }

    const DecodedFile singles =
        DecodeFile(encoded.bytes, DecodeOptions().Format(4, VORN_SAMPLE_FLOAT32));
    ASSERT_TRUE(singles.ok());
    const Bytes& bytes = singles.frames.at(0).color.bytes;
    // The output is interleaved, so i / 4 is the column and i % 4 the channel, and the expected
    // case follows the same sum as half_at. The bits are compared as integers because a NaN never
    // equals itself as a float.
    for (size_t i = 0; i < 4 * count; ++i) {
      uint32_t single;
      std::memcpy(&single, &bytes[4 * i], sizeof(single));
      EXPECT_EQ(single, kCases[(i / 4 + i % 4) % count].single)
          << "half " << std::hex << half_at(i / 4, i % 4);
    }
  }
}

// A positive NaN with this payload.
float Nan(uint32_t payload) { return BitCast<float>(0x7F800000 | payload); }

TEST(ModularLossless, NarrowFloatsAreExactOrRefused) {
  // A sample fits when its exponent is in range and no set fraction bit is lost; the fraction has
  // bits - 1 - exponent_bits bits. For 16/5 that is 10, so 0x1.004p0 (1 + 2^-10) fits and
  // 0x1.002p0 (1 + 2^-11) does not. For 16/8 it is 7 and for 24/7 it is 16. NaN payloads follow
  // the same rule: 0x402000 survives losing the low 13 bits, 0x1000 does not.
  const struct {
    uint32_t bits, exponent_bits;
    float sample;
    bool fits;
  } cases[] = {
      {16, 5, -0x1p-24f, true},     {16, 5, 0x1p-25f, false},    {16, 5, 0x1.8p-24f, false},
      {16, 5, 0x1.004p0f, true},    {16, 5, 0x1.002p0f, false},  {16, 5, 0x1p17f, false},
      {16, 5, 0x1.ffep16f, false},  {16, 5, 65504, true},        {16, 5, -INFINITY, true},
      {16, 5, Nan(0x402000), true}, {16, 5, Nan(0x1000), false}, {16, 8, 0x1.02p100f, true},
      {16, 8, 0x1p-130f, true},     {16, 8, Nan(0x10000), true}, {24, 7, -0x1.0001p-20f, true},
      {24, 7, 0x1.00008p0f, false}, {24, 7, INFINITY, true}};
  for (const auto& c : cases) {
    Picture picture(2, 1, 1, VORN_SAMPLE_FLOAT32);
    picture.Set(1, 0, 0, BitCast<uint32_t>(c.sample));
    EncodeSettings settings = Lossless(3);
    settings.info = BasicInfoOf(picture, false);
    settings.info->bits_per_sample = c.bits;
    settings.info->exp_bits = c.exponent_bits;
    // A sample that does not fit has to make the encode fail; a file holding a rounded value would
    // not pass.
    EXPECT_TRUE(c.fits ? bool(ComesBackExactly(picture, settings))
                       : !EncodeImage(picture, settings).ok())
        << c.bits << "/" << c.exponent_bits << " " << c.sample;
  }
}

TEST(ModularLossless, IsExactWithExtraChannels) {
  for (const uint32_t channels : {1, 4}) {
    for (const int effort : {3, 7}) {
      EncodeSettings settings = Lossless(effort, {{VORN_OPTION_MODULAR_GROUP_SIZE_SHIFT, 0}});
      settings.extra_channels = {FewColors(140, 20, 1),
                                 MakePhoto(140, 20, 1, VORN_SAMPLE_UINT8, 6)};
      EXPECT_TRUE(ComesBackExactly(MakePhoto(140, 20, channels), settings)) << channels;
    }
  }
}

// Floats far outside 0 to 1 saturate, and Squeeze's residuals of such samples would not fit. The
// colour transform mixes them into the extra channels, which are in range and must be kept.
TEST(ModularLossless, KeepsExtraChannelsBesideSamplesBeyondTheDepth) {
  for (uint64_t seed = 1; seed <= 4; ++seed) {
    Random random(seed);
    // About half the samples are zero and the rest are arbitrary 32-bit patterns, which can be
    // huge, infinite or NaN.
    const Picture wild = Draw(150, 3, 1, VORN_SAMPLE_FLOAT32, [&](size_t, size_t, size_t) {
      return random.OneIn(2) ? 0 : static_cast<uint32_t>(random.Bits());
    });
    VornBasicInfo info = BasicInfoOf(wild, /*xyb=*/false);
    // Declares 8-bit integers for float input, so the grey channel cannot come back unchanged.
    // That is why only the extra channels are compared after decoding.
    info.bits_per_sample = 8;
    info.exp_bits = 0;
    EncodeSettings settings = Lossless(1, {{VORN_OPTION_SQUEEZE_PROGRESSIVE, 1}});
    settings.info = info;
    settings.extra_channels = {MakePhoto(150, 3, 1), FewColors(150, 3, 1)};
    const EncodeResult encoded = EncodeImage(wild, settings);
    ASSERT_TRUE(encoded.ok());
    const DecodedFile decoded =
        DecodeFile(encoded.bytes, DecodeOptions().Format(1, VORN_SAMPLE_UINT8));
    ASSERT_TRUE(decoded.ok());
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(decoded.frames.at(0).extra_channels.at(i).bytes, settings.extra_channels[i].bytes)
          << "seed " << seed << ", extra channel " << i;
    }
  }
}

TEST(ModularLossless, EachOptionChangesTheFileButNotThePixels) {
  const Picture photo = MakePhoto(140, 24, 3);
  const Picture drawing = FewColors(140, 24, 3);
  // The first channel tells where the second one is noisy.
  Picture alike = RandomBits(140, 24, 2, VORN_SAMPLE_UINT8, 8);
  // The two channels are interleaved, so even bytes belong to the first and odd bytes to the
  // second. Where the first is below 128 the second is cleared, which makes it predictable only to
  // an encoder that looks at the previous channel.
  for (size_t i = 0; i < alike.bytes.size(); i += 2) {
    if (alike.bytes[i] < 128) alike.bytes[i + 1] = 0;
  }
  const struct {
    const Picture& picture;
    int effort;
    std::pair<VornOptionId, int64_t> option;
  } cases[] = {{photo, 5, {VORN_OPTION_MODULAR_RCT, 0}},
               {photo, 5, {VORN_OPTION_MODULAR_RCT, 41}},
               {photo, 5, {VORN_OPTION_MODULAR_PREDICTOR, 0}},
               {photo, 5, {VORN_OPTION_MODULAR_PREDICTOR, 13}},
               {photo, 8, {VORN_OPTION_MODULAR_PREDICTOR, 6}},
               {alike, 9, {VORN_OPTION_PREVIOUS_CHANNEL_PROPERTIES, 11}},
               {photo, 5, {VORN_OPTION_SQUEEZE_PROGRESSIVE, 0}},
               {photo, 5, {VORN_OPTION_SQUEEZE_PROGRESSIVE, 1}},
               {photo, 5, {VORN_OPTION_AC_PASSES_BY_FREQUENCY, 1}},
               {photo, 5, {VORN_OPTION_CENTER_FIRST_GROUP_ORDER, 0}},
               {photo, 5, {VORN_OPTION_DECODE_SPEED, 1}},
               {photo, 5, {VORN_OPTION_DECODE_SPEED, 2}},
               {photo, 5, {VORN_OPTION_DECODE_SPEED, 4}},
               {drawing, 5, {VORN_OPTION_PALETTE_MAX_COLORS, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "option " << c.option.first << " = " << c.option.second);
    EncodeSettings settings = Lossless(c.effort, {{VORN_OPTION_MODULAR_GROUP_SIZE_SHIFT, 0}});
    // The baseline uses the same effort and group size without the option. The later inequality
    // therefore shows that the option reached the encoder, while the exact round trip shows that
    // it cost no sample.
    const std::vector<uint8_t> plain = EncodeImage(c.picture, settings).bytes;
    settings.options.push_back(c.option);
    EXPECT_TRUE(ComesBackExactly(c.picture, settings));
    EXPECT_NE(EncodeImage(c.picture, settings).bytes, plain);
  }
}

TEST(ModularLossless, DropsInvisibleColourOnlyOnRequest) {
  Picture picture = MakePhoto(9, 9, 4);
  picture.Set(4, 4, 3, 0);
  EXPECT_TRUE(ComesBackExactly(picture, Lossless(3)));

  const EncodeResult dropped =
      EncodeImage(picture, Lossless(3, {{VORN_OPTION_KEEP_INVISIBLE_COLOR, 0}}));
  // Cleared only after the encode, so the encoder saw the original colour. The picture then
  // becomes the expected result: black under the transparent pixel and unchanged elsewhere.
  for (size_t c = 0; c < 3; ++c) picture.Set(4, 4, c, 0);
  EXPECT_EQ(DecodeLike(picture, dropped.bytes).frames.at(0).color.bytes, picture.bytes);
}

// A photograph with alpha, whose lower half holds letters on white for the patch search.
Picture PhotoWithText() {
  Picture picture = MakePhoto(48, 32, 4);
  for (size_t y = 16; y < 32; ++y) {
    for (size_t x = 0; x < 48; ++x) {
      // Each 16 by 16 tile holds one 6 by 6 letter at offsets 9 to 14, with white all around it.
      const bool in_cell = x % 16 >= 9 && x % 16 < 15 && y % 16 >= 9 && y % 16 < 15;
      // A letter is a left stroke plus one bar. The tiles at x = 0 and x = 16 have the bar on top,
      // giving two identical shapes, and the one at x = 32 has it at the bottom. Alpha keeps the
      // photograph's values.
      const bool is_ink = in_cell && (x % 16 == 9 || y % 16 == (x / 32 % 2 == 0 ? 9 : 14));
      for (size_t c = 0; c < 3; ++c) picture.Set(x, y, c, is_ink ? 10 * c : 255);
    }
  }
  return picture;
}

// Decides which setter an option goes through, both in SetOption and in the option sweep. A new
// option that takes a float has to be added here.
bool IsFloatOption(VornOptionId option) {
  return option == VORN_OPTION_PHOTON_NOISE_ISO || option == VORN_OPTION_TREE_SAMPLE_PERCENT ||
         option == VORN_OPTION_GLOBAL_CHANNEL_PALETTE_PERCENT ||
         option == VORN_OPTION_GROUP_CHANNEL_PALETTE_PERCENT;
}

bool SetOption(VornEncoderFrameSettings* frame, VornOptionId option, int64_t value) {
  return (IsFloatOption(option)
              ? VornEncoderFrameSettingsSetFloatOption(frame, option, static_cast<float>(value))
              : VornEncoderFrameSettingsSetOption(frame, option, value)) == VORN_ENC_SUCCESS;
}

// The values that would have the decoder filter, enlarge or add grain to a frame.
bool ChangesSamples(VornOptionId option, int64_t value) {
  // Values of -1, and a resampling factor of 1, count as harmless. An option not listed is
  // expected to round-trip exactly, so a new one that alters samples needs its own case.
  switch (option) {
    case VORN_OPTION_RESAMPLING_FACTOR:
    case VORN_OPTION_EXTRA_CHANNEL_RESAMPLING_FACTOR:
      return value > 1;
    case VORN_OPTION_PHOTON_NOISE_ISO:
    case VORN_OPTION_EPF_ITERATIONS:
    case VORN_OPTION_GABOR_SMOOTHING:
      return value > 0;
    default:
      return false;
  }
}

struct OptionValues {
  VornOptionId option;
  std::vector<int64_t> values;
  // Companion options set ahead of the tested one, for an option that is tried together with
  // another.
  Options with = {};
};

// Every value of every option, at the lower end of ranges too long to try whole.
const OptionValues kEveryOption[] = {
    {VORN_OPTION_EFFORT, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {VORN_OPTION_DECODE_SPEED, {0, 1, 2, 3, 4}},
    {VORN_OPTION_RESAMPLING_FACTOR, {-1, 1, 2, 4, 8}},
    {VORN_OPTION_EXTRA_CHANNEL_RESAMPLING_FACTOR, {-1, 1, 2, 4, 8}},
    {VORN_OPTION_INPUT_PRE_DOWNSAMPLED, {0, 1}, {{VORN_OPTION_RESAMPLING_FACTOR, 1}}},
    {VORN_OPTION_PHOTON_NOISE_ISO, {0, 100, 3200}},
    {VORN_OPTION_NOISE_SYNTHESIS, {-1, 0, 1}},
    {VORN_OPTION_DOT_DETECTION, {-1, 0, 1}},
    {VORN_OPTION_PATCH_DICTIONARY, {-1, 0, 1}},
    {VORN_OPTION_EPF_ITERATIONS, {-1, 0, 1, 2, 3}},
    {VORN_OPTION_GABOR_SMOOTHING, {-1, 0, 1}},
    {VORN_OPTION_MODULAR_MODE, {-1, 0, 1}},
    // The photograph has no fully transparent pixel, whose colour 0 would drop.
    {VORN_OPTION_KEEP_INVISIBLE_COLOR, {-1, 0, 1}},
    {VORN_OPTION_CENTER_FIRST_GROUP_ORDER, {-1, 0, 1}},
    {VORN_OPTION_GROUP_ORDER_CENTER_X, {-1, 0, 47}},
    {VORN_OPTION_GROUP_ORDER_CENTER_Y, {-1, 0, 31}},
    {VORN_OPTION_SQUEEZE_PROGRESSIVE, {-1, 0, 1}},
    {VORN_OPTION_AC_PASSES_BY_FREQUENCY, {-1, 0, 1}},
    {VORN_OPTION_AC_PASSES_BY_PRECISION, {-1, 0, 1}},
    {VORN_OPTION_LF_FRAME_LEVELS, {-1, 0, 1, 2}},
    {VORN_OPTION_GLOBAL_CHANNEL_PALETTE_PERCENT, {-1, 0, 50, 100}},
    {VORN_OPTION_GROUP_CHANNEL_PALETTE_PERCENT, {-1, 0, 50, 100}},
    {VORN_OPTION_PALETTE_MAX_COLORS, {-1, 0, 1, 70913}},
    // A photograph keeps its colours; fewer would be approximated, as the option says.
    {VORN_OPTION_LOSSY_PALETTE, {-1, 0, 1}},
    {VORN_OPTION_COLOR_TRANSFORM, {-1, 0, 1, 2}},
    {VORN_OPTION_MODULAR_RCT, {-1, 0, 1, 6, 13, 41}},
    {VORN_OPTION_MODULAR_GROUP_SIZE_SHIFT, {-1, 0, 1, 2, 3}},
    {VORN_OPTION_MODULAR_PREDICTOR, {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    {VORN_OPTION_TREE_SAMPLE_PERCENT, {-1, 0, 1, 50, 100}},
    {VORN_OPTION_PREVIOUS_CHANNEL_PROPERTIES, {-1, 0, 1, 2, 3, 11}},
    {VORN_OPTION_JPEG_CHROMA_FROM_LUMA, {-1, 0, 1}},
    {VORN_OPTION_FRAME_INDEX_ENTRY, {0, 1}},
    {VORN_OPTION_BROTLI_QUALITY, {-1, 0, 11}},
    {VORN_OPTION_COMPRESS_JPEG_METADATA, {-1, 0, 1}},
    {VORN_OPTION_STREAMING, {-1, 0, 1, 2, 3}},
    {VORN_OPTION_JPEG_KEEP_EXIF, {-1, 0, 1}},
    {VORN_OPTION_JPEG_KEEP_XMP, {-1, 0, 1}},
    {VORN_OPTION_JPEG_KEEP_JUMBF, {-1, 0, 1}},
    {VORN_OPTION_RESERVED_38, {0, 1}},
    {VORN_OPTION_NO_PERCEPTUAL_TUNING, {0, 1}},
};

TEST(ModularLossless, NoOptionTakesAnythingFromTheSamples) {
  // Ties the number of rows to the last option's value, so leaving out a row stops the build.
  static_assert(std::size(kEveryOption) == VORN_OPTION_NO_PERCEPTUAL_TUNING + 1);
  const Picture picture = PhotoWithText();
  for (const OptionValues& row : kEveryOption) {
    for (const int64_t value : row.values) {
      SCOPED_TRACE(testing::Message() << "option " << row.option << " = " << value);
      // The row's companions go in first and the tested value is appended after them, to the float
      // list or the integer list according to its type.
      EncodeSettings settings = Lossless(7, row.with);
      if (IsFloatOption(row.option)) {
        settings.float_options.emplace_back(row.option, static_cast<float>(value));
      } else {
        settings.options.emplace_back(row.option, value);
      }
      if (!ChangesSamples(row.option, value)) {
        EXPECT_TRUE(ComesBackExactly(picture, settings));
        continue;
      }
      // The application is told at once, and the frame is not lossy in secret.
      EXPECT_EQ(EncodeImage(picture, settings).error, VORN_ENC_ERR_MISUSE);
    }
  }
}

// Whichever of the two calls comes second is the one refused, and it changes nothing.
TEST(ModularLossless, RefusesAFilterInEitherOrder) {
  const Picture picture = PhotoWithText();
  for (const OptionValues& row : kEveryOption) {
    for (const int64_t value : row.values) {
      if (!ChangesSamples(row.option, value)) continue;
      SCOPED_TRACE(testing::Message() << "option " << row.option << " = " << value);
      const EncoderPtr lossless_first = MakeEncoder();
      VornEncoderFrameSettings* frame = Configure(lossless_first.get(), picture, Lossless(7));
      ASSERT_NE(frame, nullptr);
      EXPECT_FALSE(SetOption(frame, row.option, value));
      EXPECT_EQ(VornEncoderGetError(lossless_first.get()), VORN_ENC_ERR_MISUSE);
      // The frame settings are still used after the refusal: the picture must encode and decode to
      // its original bytes, which shows that the rejected value was not kept.
      ASSERT_TRUE(AddPicture(frame, picture));
      VornEncoderCloseInput(lossless_first.get());
      const std::optional<std::vector<uint8_t>> file = CollectOutput(lossless_first.get());
      ASSERT_TRUE(file.has_value());
      EXPECT_EQ(DecodeLike(picture, *file).frames.at(0).color.bytes, picture.bytes);

      const EncoderPtr option_first = MakeEncoder();
      EncodeSettings lossy = Lossy(7, 1);
      // Uses the same non-XYB basic info as the lossless encodes above, so that the option is what
      // stands in the way of lossless mode.
      lossy.info = BasicInfoOf(picture, /*xyb=*/false);
      frame = Configure(option_first.get(), picture, lossy);
      ASSERT_NE(frame, nullptr);
      ASSERT_TRUE(SetOption(frame, row.option, value));
      EXPECT_EQ(VornEncoderSetFrameLossless(frame, VORN_TRUE), VORN_ENC_ERROR);
      EXPECT_EQ(VornEncoderGetError(option_first.get()), VORN_ENC_ERR_MISUSE);
      // Settings copied from it are as lossy.
      VornEncoderFrameSettings* const copy =
          VornEncoderFrameSettingsCreate(option_first.get(), frame);
      EXPECT_EQ(VornEncoderSetFrameLossless(copy, VORN_TRUE), VORN_ENC_ERROR);
      // Asking for lossless to be off succeeds on the same copy, so the refusal concerns the
      // combination and not the copied settings themselves.
      EXPECT_EQ(VornEncoderSetFrameLossless(copy, VORN_FALSE), VORN_ENC_SUCCESS);
    }
  }
}

TEST(ModularLossless, BytesDoNotDependOnThreadsOrOnFreshMemory) {
  const ThreadPool pool(3);
  const Picture picture = MakePhoto(260, 30, 4);
  for (const int effort : {3, 7}) {
    EncodeSettings settings = Lossless(effort, {{VORN_OPTION_MODULAR_GROUP_SIZE_SHIFT, 0}});
    // The reference run keeps the default runner and memory. The second run changes both at once,
    // and its bytes have to match; the width of 260 with group size shift 0 gives the threads
    // several groups to share.
    const EncodeResult serial = EncodeImage(picture, settings);
    ASSERT_TRUE(serial.ok());
    TrackingMemory memory;
    settings.memory = memory.manager();
    settings.runner = pool.runner();
    EXPECT_EQ(EncodeImage(picture, settings).bytes, serial.bytes) << effort;
  }
}

TEST(ModularLossless, RefusesMoreSectionsThanADecoderAccepts) {
  // One row of 8,388,608 pixels. At group size shift 0, with groups 128 pixels wide, that makes
  // 65536 groups, and the encoder has to report failure instead of writing the file.
  const Picture picture(65536 * 128, 1, 1);
  EXPECT_FALSE(EncodeImage(picture, Lossless(2, {{VORN_OPTION_MODULAR_GROUP_SIZE_SHIFT, 0}})).ok());
}

}  // namespace
}  // namespace vorn::test
