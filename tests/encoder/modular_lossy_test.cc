/*
 * Encodes generated pictures in modular mode, most of them at a nonzero distance, decodes the
 * files and bounds the error channel by channel. Most tests take their settings from LossyModular,
 * adjust them, and pass them to RoundTrip, which hands back the first decoded frame. Several tests
 * also set a lower bound on the error, so that a file that came out lossless by accident fails
 * too. The last two tests start from exact settings and look at resampling instead.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "frame_checks.h"
#include "vorn/base/integer_math.h"

namespace vorn::test {
namespace {

EncodeSettings LossyModular(const Picture& picture, bool xyb, float distance, int squeeze = -1) {
  EncodeSettings settings = Lossy(4, distance,
                                  {{VORN_OPTION_MODULAR_MODE, 1},
                                   {VORN_OPTION_MODULAR_GROUP_SIZE_SHIFT, 0},
                                   {VORN_OPTION_SQUEEZE_PROGRESSIVE, squeeze}});
  // Tests below write through settings.info->, so it has to be filled here.
  settings.info = BasicInfoOf(picture, xyb);
  return settings;
}

DecodedFrame RoundTrip(const Picture& picture, const EncodeSettings& settings) {
  DecodedFile decoded = DecodeLike(picture, EncodeImage(picture, settings).bytes);
  EXPECT_TRUE(decoded.ok());
  // EXPECT_TRUE does not end the function when decoding fails. If there is no frame then, at(0)
  // throws, which fails the test instead of reading past the end.
  return std::move(decoded.frames.at(0));
}

TEST(ModularLossy, TradesErrorForSize) {
  const Picture picture = MakePhoto(270, 40, 3);
  for (const bool xyb : {false, true}) {
    for (const int squeeze : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "xyb " << xyb << " squeeze " << squeeze);
      const EncodeSettings fine = LossyModular(picture, xyb, 0.5f, squeeze);
      const EncodeSettings coarse = LossyModular(picture, xyb, 4.0f, squeeze);
      const double fine_error = RmsError(picture, RoundTrip(picture, fine).color, 1);
      const double coarse_error = RmsError(picture, RoundTrip(picture, coarse).color, 1);
      // The order of the two errors fails if the distance is ignored, and the upper limits fail if
      // quantisation goes too far. The sizes must be ordered the other way round.
      EXPECT_LT(fine_error, 2.5);
      EXPECT_GT(coarse_error, fine_error);
      EXPECT_LT(coarse_error, 10);
      EXPECT_LT(EncodeImage(picture, coarse).bytes.size(), EncodeImage(picture, fine).bytes.size());
    }
  }
}

// With 12 bits, an RCT and Squeeze take all that level 5 has; a 32-bit channel leaves no room at
// all.
TEST(ModularLossy, DeepSamplesAreAsGoodAsShallowOnes) {
  const Picture picture = MakePhoto(70, 40, 3, VORN_SAMPLE_UINT16, 16);
  const struct {
    bool xyb;
    uint32_t bits;
    bool has_float_channel;
  } cases[] = {{false, 12, false}, {false, 16, true}, {true, 16, true}};
  for (const auto& c : cases) {
    EncodeSettings settings = LossyModular(picture, c.xyb, 1.0f);
    settings.info->bits_per_sample = c.bits;
    settings.float_options = {{VORN_OPTION_GLOBAL_CHANNEL_PALETTE_PERCENT, 0.0f}};
    if (c.has_float_channel) settings.extra_channels = {MakePhoto(70, 40, 1, VORN_SAMPLE_FLOAT32)};
    const DecodedFrame frame = RoundTrip(picture, settings);
    for (size_t channel = 0; channel < 3; ++channel) {
      // 65535 / 255 = 257, so the division brings the 16-bit error to the scale of 8-bit samples.
      // The limit of 4 is 1028 in 16-bit steps.
      EXPECT_LT(RmsError(picture, frame.color, channel) / 257, 4) << "row " << &c - cases;
    }
  }
}

// Sets no extra_distance, so it rests on the default of zero, while the colour gets distance 3.
TEST(ModularLossy, ExtraChannelsOfDistanceZeroStayExact) {
  for (const uint32_t channels : {1, 2, 3}) {
    const Picture picture = MakePhoto(140, 30, channels);
    EncodeSettings settings = LossyModular(picture, false, 3.0f);
    for (const uint64_t seed : {2, 3, 4}) {
      settings.extra_channels.push_back(MakePhoto(140, 30, 1, VORN_SAMPLE_UINT8, 8, seed));
    }
    const DecodedFrame frame = RoundTrip(picture, settings);
    EXPECT_GT(RmsError(picture, frame.color, 0), 0.5);
    // The second of two channels is alpha, which is an extra channel as well and must be exact.
    // With one or three channels the comparison is skipped before channel 1 is looked up.
    EXPECT_TRUE(channels != 2 || RmsError(picture, frame.color, 1) == 0);
    for (size_t i = 0; i < 3; ++i) {
      // The picture's own alpha comes first among the extra channels. With two channels the added
      // ones are therefore at 1 to 3, otherwise at 0 to 2.
      EXPECT_EQ(frame.extra_channels[i + (channels == 2)].bytes, settings.extra_channels[i].bytes);
    }
  }
}

// Such a channel is coded as palette indices, which a step meant for 0..255 would wipe out.
TEST(ModularLossy, KeepsATwoLevelAlphaChannel) {
  Picture picture = MakePhoto(64, 40, 4);
  // Stripes five columns wide: x = 3 gives 3 / 5 % 2 * 255 = 0 and x = 7 gives 255.
  for (size_t i = 0; i < 64 * 40; ++i) picture.Set(i % 64, i / 64, 3, i % 64 / 5 % 2 * 255);
  EncodeSettings settings = LossyModular(picture, false, 1.0f);
  // Without this, alpha would be coded exactly and the test would show nothing.
  settings.extra_distance = 1.0f;
  EXPECT_LT(RmsError(picture, RoundTrip(picture, settings).color, 3), 3);
}

// Rounding the bits of a float as if they were an integer could change its exponent, and the error
// would have no bound. Such samples have to come back exactly even though the distance asks for
// loss.
TEST(ModularLossy, DoesNotQuantiseTheBitPatternsOfFloats) {
  const Picture floats = MakePhoto(30, 20, 3, VORN_SAMPLE_FLOAT32);
  EXPECT_TRUE(ComesBackExactly(floats, LossyModular(floats, false, 1.0f)));
  const Picture halves = MakePhoto(30, 20, 3, VORN_SAMPLE_FLOAT16, 14);
  EXPECT_TRUE(ComesBackExactly(halves, LossyModular(halves, false, 1.0f)));
}

TEST(ModularLossy, RoundsTheAveragesOfHalfFloats) {
  // 1 and 1 + 2^-10 in turns, whose mean no half float holds.
  Picture picture(16, 16, 2, VORN_SAMPLE_FLOAT16);
  // 0x3C00 is 1 as a half float, and the next pattern is 1 + 2^-10. The value depends on the
  // column: i = 35 is x = 1, y = 1, channel 1 and gets 0x3C01.
  for (size_t i = 0; i < 16 * 16 * 2; ++i)
    picture.Set(i / 2 % 16, i / 32, i % 2, 0x3C00 + i / 2 % 2);
  // Each 2x2 block holds two samples of either value, so its mean is 1 + 2^-11, halfway between
  // two halves. The test expects the upper one, not the even pattern 0x3C00.
  const EncodeSettings settings = ExactModular(picture, 3, {{VORN_OPTION_RESAMPLING_FACTOR, 2}});
  for (const float sample : RoundTrip(picture, settings).color.Samples()) {
    ASSERT_EQ(sample, 1 + 0x1p-10f);
  }
}

// Those from 65536 to 131008 stand for the halves' infinities and NaN.
TEST(ModularLossy, FloatsBeyondTheLargestHalfBecomeInfinite) {
  // 65504 is the largest finite half and must survive. 65520 is halfway from there to 65536 and
  // has to round up to infinity. 0x1.ffep16f is 131040, halfway between 131008 and 131072. NaN is
  // left out because it would not equal itself in the comparison below.
  const float samples[] = {1e6f, -1e6f, INFINITY, -INFINITY, 0x1.ffep16f, 65520, 65504, 1};
  const float expected[] = {INFINITY, -INFINITY, INFINITY, -INFINITY, INFINITY, INFINITY, 65504, 1};
  Picture picture(std::size(samples), 1, 1, VORN_SAMPLE_FLOAT32);
  for (size_t x = 0; x < std::size(samples); ++x)
    picture.Set(x, 0, 0, BitCast<uint32_t>(samples[x]));
  EncodeSettings settings = LossyModular(picture, false, 1.0f);
  // Sixteen bits with five for the exponent describe a half float, so the 32-bit input has to be
  // converted.
  settings.info->bits_per_sample = 16;
  settings.info->exp_bits = 5;
  const std::vector<float> decoded = RoundTrip(picture, settings).color.Samples();
  EXPECT_EQ(decoded, std::vector<float>(std::begin(expected), std::end(expected)));
}

TEST(ModularLossy, CopesWithSamplesThatAreNoNumbers) {
  Picture picture = MakePhoto(40, 20, 3, VORN_SAMPLE_FLOAT32);
  const float wild[] = {NAN, INFINITY, -INFINITY, 3e38f, -3e38f};
  for (size_t i = 0; i < std::size(wild); ++i)
    picture.Set(7 * i, i, i % 3, BitCast<uint32_t>(wild[i]));
  for (const bool xyb : {false, true}) {
    EncodeSettings settings = LossyModular(picture, xyb, 1.0f);
    // No exponent bits means integers, so the wild values must be converted and cannot be stored
    // as patterns.
    settings.info->bits_per_sample = 8;
    settings.info->exp_bits = 0;
    const EncodeResult encoded = EncodeImage(picture, settings);
    // Refusing the picture is as good as writing a file that decodes. The error is not checked.
    EXPECT_TRUE(!encoded.ok() || DecodeFile(encoded.bytes).ok()) << xyb;
  }
}

// Zero percent leaves nothing to train the tree on, and the encoder must report that. The lossless
// photo in option_effects_test.cc is still encoded with the same value.
TEST(ModularLossy, NeedsSamplesToLearnFrom) {
  const Picture picture = MakePhoto(20, 20, 3);
  EncodeSettings settings = LossyModular(picture, true, 1.0f);
  settings.float_options = {{VORN_OPTION_TREE_SAMPLE_PERCENT, 0.0f}};
  EXPECT_FALSE(EncodeImage(picture, settings).ok());
}

TEST(ModularLossy, ALossyPaletteStaysClose) {
  Picture picture(48, 32, 3);
  // Column x of channel c gets 20 + x * (2 + c), at most 20 + 47 * 4 = 208, so no byte wraps.
  for (size_t i = 0; i < picture.bytes.size(); ++i)
    picture.bytes[i] = 20 + i / 3 % 48 * (2 + i % 3);
  const DecodedFrame frame = RoundTrip(picture, Lossless(5, {{VORN_OPTION_LOSSY_PALETTE, 1}}));
  EXPECT_GT(RmsError(picture, frame.color, 1), 0);
  EXPECT_LT(RmsError(picture, frame.color, 1), 6);
}

// A coarser extra channel must be averaged down, not cropped, even when the colour comes halved.
TEST(Resampling, ExtraChannelsCoverTheWholeFrame) {
  Picture ramp(64, 32, 2);
  for (size_t i = 0; i < 64 * 32; ++i) {
    // Both channels hold 40 + 2x + y, at most 197. The second is alpha and thus the extra channel.
    for (const size_t c : {0, 1}) ramp.Set(i % 64, i / 64, c, 40 + i % 64 * 2 + i / 64);
  }
  for (const int halved : {0, 1}) {
    EncodeSettings settings = ExactModular(ramp, 3,
                                           {{VORN_OPTION_RESAMPLING_FACTOR, 2},
                                            {VORN_OPTION_EXTRA_CHANNEL_RESAMPLING_FACTOR, 4},
                                            {VORN_OPTION_INPUT_PRE_DOWNSAMPLED, halved}});
    // With halved set, the ramp counts as already reduced, so the frame is declared as 128x64
    // around the same 64x32 samples.
    settings.info->xsize <<= halved;
    settings.info->ysize <<= halved;
    const Pixels pixels = RoundTrip(ramp, settings).color;
    for (const size_t c : {0, 1}) {
      // The ramp is 40 + 100 + 20 = 160 at (50, 20), which a doubled frame shows at (100, 40). If
      // a quarter of the ramp were stretched over the frame, the value of (25, 10), 100, would
      // appear there.
      EXPECT_NEAR(pixels.At(50 << halved, 20 << halved, c), ramp.Get(50, 20, c), 2) << halved << c;
    }
  }
}

TEST(Resampling, AShiftedExtraChannelNeedsToBeResampled) {
  const Picture picture = MakePhoto(40, 24, 3);
  EncodeSettings settings = ExactModular(picture, 3);
  settings.extra_channels = {MakePhoto(40, 24, 1)};
  // The defaults have to be filled in before dim_shift is set, or they could overwrite it.
  VornEncoderInitExtraChannelInfo(VORN_CHANNEL_DEPTH, &settings.extra_infos.emplace_back());
  settings.extra_infos[0].dim_shift = 1;
  EXPECT_FALSE(EncodeImage(picture, settings).ok());

  // Factor 2 matches a dim_shift of 1. The colour is not resampled and stays exact, while the
  // depth channel only comes close.
  settings.options.emplace_back(VORN_OPTION_EXTRA_CHANNEL_RESAMPLING_FACTOR, 2);
  const DecodedFrame frame = RoundTrip(picture, settings);
  EXPECT_EQ(frame.color.bytes, picture.bytes);
  EXPECT_LT(RmsError(settings.extra_channels[0], frame.extra_channels[0], 0), 10);
}

}  // namespace
}  // namespace vorn::test
