/*
 * Checks which of the decoder's public calls are allowed at what moment, and what they report
 * about an image's header and colours. Small streams are built in memory and go either to
 * DecodeFile for a whole decode or to a Decoder that is stepped with Next. Order is what many of
 * the tests are about: a setting, an input or a profile request that succeeds in one state is
 * refused in another, and a rewind or a reset decides what is kept.
 */
#include <vorn/cms.h>

#include <cmath>
#include <cstdlib>

#include "decoder/fixtures.h"
#include "vorn/base/bit_writer.h"

namespace vorn::test {
namespace {

using testing::FieldsAre;

Bytes ProfileOf(const ColorEncoding& encoding) {
  return Bytes(encoding.icc.begin(), encoding.icc.end());
}

TEST(Decoder, NeedsBothMemoryFunctionsOrNeither) {
  // Can allocate but not free, so creation must give null rather than a decoder.
  const VornMemoryManager half = {nullptr, [](void*, size_t n) { return std::malloc(n); }, nullptr};
  EXPECT_EQ(VornDecoderCreate(&half), nullptr);
  VornDecoderDestroy(nullptr);
  EXPECT_EQ(VornDecoderVersion(), 11001u);
}

TEST(Decoder, SettingsAreFixedFromTheFirstCallUntilARewind) {
  Decoder dec;
  // Collects the statuses of six setters, so that the same calls can be checked for refusal once
  // decoding has begun and for success after the rewind.
  const auto set_all = [&] {
    return std::vector{VornDecoderSubscribeEvents(dec, VORN_DEC_BOX_COMPLETE),
                       VornDecoderSetParallelRunner(dec, nullptr, nullptr),
                       VornDecoderSetKeepOrientation(dec, 2),
                       VornDecoderSetUnpremultiplyAlpha(dec, 1),
                       VornDecoderSetRenderSpotcolors(dec, 0),
                       VornDecoderSetCoalescing(dec, 0)};
  };
  EXPECT_EQ(VornDecoderSubscribeEvents(dec, VORN_DEC_BASIC_INFO | 1), VORN_DEC_ERROR);
  // A call that merely asks for input already counts as the first, and is enough to lock the
  // settings.
  ASSERT_EQ(dec.Next(), VORN_DEC_NEEDS_INPUT);
  EXPECT_THAT(set_all(), testing::Each(VORN_DEC_ERROR));
  // The progressive detail can still be set after the lock, so NONE is refused for its value and
  // not for its timing.
  EXPECT_EQ(VornDecoderSetProgressiveDetail(dec, VORN_DETAIL_LAST_PASSES), VORN_DEC_SUCCESS);
  EXPECT_EQ(VornDecoderSetProgressiveDetail(dec, VORN_DETAIL_NONE), VORN_DEC_ERROR);
  EXPECT_EQ(VornDecoderSetDesiredIntensityTarget(dec, -1), VORN_DEC_ERROR);
  VornDecoderRewind(dec);
  EXPECT_THAT(set_all(), testing::Each(VORN_DEC_SUCCESS));
}

TEST(Decoder, InputIsSetOnceAndNotAfterClosing) {
  const uint8_t byte = 0xFF;
  Decoder dec;
  EXPECT_EQ(VornDecoderSetInput(dec, &byte, 1), VORN_DEC_SUCCESS);
  EXPECT_EQ(VornDecoderSetInput(dec, &byte, 1), VORN_DEC_ERROR);
  EXPECT_EQ(dec.Next(), VORN_DEC_NEEDS_INPUT);
  // A lone 0xFF decides nothing yet, so the byte is still unread and comes back in the count.
  EXPECT_EQ(VornDecoderReleaseInput(dec), 1u);
  VornDecoderCloseInput(dec);
  EXPECT_EQ(VornDecoderSetInput(dec, &byte, 1), VORN_DEC_ERROR);
  VornDecoderRewind(dec);
  EXPECT_EQ(VornDecoderSetInput(dec, &byte, 1), VORN_DEC_SUCCESS);
}

TEST(Decoder, AnErrorLastsUntilARewindAndTheSubscriptionUntilAReset) {
  const Bytes file = PatternImage(2, 2);
  Decoder dec(VORN_DEC_BASIC_INFO, Text("GIF89a"));
  ASSERT_EQ(dec.Next(), VORN_DEC_ERROR);
  dec.Give(file);
  EXPECT_EQ(dec.Next(), VORN_DEC_ERROR);
  // The first round rewinds from the error and the second from a finished decode. The event
  // arrives both times without a new subscription.
  for (int i = 0; i < 2; ++i) {
    VornDecoderRewind(dec);
    dec.Give(file);
    EXPECT_EQ(dec.Next(), VORN_DEC_BASIC_INFO);
    EXPECT_EQ(dec.Next(), VORN_DEC_SUCCESS);
  }
  // The reset drops the subscription, so the same file now runs to SUCCESS with no event before
  // it.
  VornDecoderReset(dec);
  dec.Give(file);
  EXPECT_EQ(dec.Next(), VORN_DEC_SUCCESS);
}

TEST(BasicInfo, IsRefusedFromTwoToThe32PixelsOn) {
  // The width is 2^27 - 1. With 31 rows that makes 4160749537 pixels, which pass; with 32 it makes
  // 2^32 - 32, which are already refused.
  for (const uint32_t ysize : {31, 32}) {
    CodestreamHeaders headers;
    ASSERT_TRUE(headers.size.Set((1 << 27) - 1, ysize).ok());
    BitWriter writer(DefaultMemoryManager());
    ASSERT_TRUE(WriteCodestreamHeaders(headers, writer, nullptr).ok());
    Decoder dec(VORN_DEC_BASIC_INFO, writer.Bytes());
    EXPECT_EQ(dec.Next(), ysize == 31 ? VORN_DEC_BASIC_INFO : VORN_DEC_ERROR);
    EXPECT_EQ(VornDecoderGetBasicInfo(dec, nullptr) == VORN_DEC_SUCCESS, ysize == 31);
  }
}

TEST(BasicInfo, ReportsEveryFieldFromInputInPieces) {
  StreamBuilder stream(6, 4);
  ImageMetadata& metadata = stream.headers.metadata;
  // Orientation 6 swaps the sides, so the 6 by 4 image is reported below as 4 by 6, while the
  // intrinsic size is reported as stored.
  metadata.orientation = 6;
  metadata.bit_depth.bits_per_sample = 12;
  metadata.have_intrinsic_size = true;
  ASSERT_TRUE(metadata.intrinsic_size.Set(60, 40).ok());
  metadata.have_animation = true;
  metadata.animation.tps_numerator = 30;
  metadata.animation.tps_denominator = 7;
  metadata.animation.num_loops = 5;
  metadata.tone_mapping.intensity_target = 1000;
  metadata.tone_mapping.min_nits = 2;
  metadata.tone_mapping.relative_to_max_display = true;
  metadata.tone_mapping.linear_below = 0.5f;
  metadata.extra_channels.resize(2);
  metadata.extra_channels[0].type = ExtraChannelType::kSpotColor;
  metadata.extra_channels[0].name = "gold";
  metadata.extra_channels[0].spot_color = {1, 0.75f, 0, 0.5f};
  metadata.extra_channels[1].alpha_associated = true;
  metadata.extra_channels[1].bit_depth.floating_point = true;
  metadata.extra_channels[1].bit_depth.bits_per_sample = 16;
  metadata.extra_channels[1].bit_depth.exponent_bits = 5;
  stream.AddFrame(stream.ModularFrame());

  const DecodedFile decoded = DecodeFile(stream.bytes(), DecodeOptions().Pieces(1));
  ASSERT_TRUE(decoded.ok());
  const VornBasicInfo& info = decoded.info;
  EXPECT_THAT(std::tie(info.xsize, info.ysize, info.intrinsic_xsize, info.intrinsic_ysize),
              FieldsAre(4, 6, 60, 40));
  EXPECT_THAT(std::tie(info.bits_per_sample, info.exp_bits, info.color_channels,
                       info.original_profile, info.have_preview, info.have_animation),
              FieldsAre(12, 0, 3, true, false, true));
  EXPECT_THAT(std::tie(info.intensity_target, info.min_nits, info.relative_to_max_display,
                       info.linear_below),
              FieldsAre(1000, 2, true, 0.5f));
  // The alpha fields come from the second extra channel, whose type was left at its default, and
  // not from the spot colour before it.
  EXPECT_THAT(std::tie(info.alpha_bits, info.alpha_exp_bits, info.alpha_associated),
              FieldsAre(16, 5, true));
  EXPECT_THAT(info.animation, FieldsAre(30, 7, 5, false));
  EXPECT_THAT(decoded.extra_channel_names, testing::ElementsAre("gold", ""));
  EXPECT_EQ(decoded.extra_channels.at(0).type, VORN_CHANNEL_SPOT_COLOR);
  EXPECT_THAT(decoded.extra_channels.at(0).spot_color, testing::ElementsAre(1, 0.75f, 0, 0.5f));

  Decoder dec(VORN_DEC_BASIC_INFO, stream.bytes());
  VornExtraChannelInfo channel;
  // Four bytes hold "gold" but not the terminating zero, so the call for the name fails.
  char name[4];
  EXPECT_EQ(VornDecoderGetExtraChannelInfo(dec, 0, &channel), VORN_DEC_NEEDS_INPUT);
  ASSERT_EQ(dec.Next(), VORN_DEC_BASIC_INFO);
  EXPECT_EQ(VornDecoderGetExtraChannelInfo(dec, 2, &channel), VORN_DEC_ERROR);
  EXPECT_EQ(VornDecoderGetExtraChannelName(dec, 0, name, sizeof(name)), VORN_DEC_ERROR);
  VornBasicInfo dimmed;
  // The desired 400 replaces the 1000 stored in the file in what the decoder reports.
  VornDecoderSetDesiredIntensityTarget(dec, 400);
  VornDecoderGetBasicInfo(dec, &dimmed);
  EXPECT_EQ(dimmed.intensity_target, 400);
}

// A flat grey in XYB, whose original profile is sRGB.
Bytes XybImage(bool with_icc, bool is_gray = false) {
  StreamBuilder stream(8, 8);
  stream.headers.metadata.xyb_encoded = true;
  stream.headers.metadata.color_encoding = SrgbColorEncoding(is_gray);
  if (with_icc) stream.icc = ProfileOf(SrgbColorEncoding(is_gray));
  FrameRecipe frame = stream.VarDctFrame();
  // Channel 1, the Y of XYB, is the one with a value, and the value ignores the position, so one
  // pixel can stand for all of them.
  frame.vardct.lf = [](size_t c, size_t, size_t) { return c == 1 ? 250 : 0; };
  stream.AddFrame(frame);
  return stream.bytes();
}

TEST(Color, AnIccProfileArrivesWholeFromInputInPieces) {
  const DecodedFile decoded = DecodeFile(XybImage(/*with_icc=*/true), DecodeOptions().Pieces(1));
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded.original_icc, ProfileOf(SrgbColorEncoding()));
  // Without being asked, the decoder converts to no ICC profile.
  EXPECT_EQ(decoded.pixel_icc, ProfileOf(LinearSrgbColorEncoding()));
  EXPECT_EQ(decoded.pixel_encoding.transfer_function, VORN_TRANSFER_FUNCTION_LINEAR);
}

TEST(Color, PixelsComeInTheProfileAskedFor) {
  const auto green = [](const DecodedFile& decoded) {
    return decoded.frames.at(0).color.At(3, 3, 1);
  };
  const float encoded = green(DecodeFile(XybImage(false)));
  // Above 0.2 the value lies on the power part of the sRGB curve, so the next line can leave out
  // the straight part near black. An encoded 0.5 would give (0.555 / 1.055)^2.4, about 0.214.
  ASSERT_GT(encoded, 0.2f);
  const double linear = std::pow((encoded + 0.055) / 1.055, 2.4);

  const VornColorEncoding linear_srgb = LinearSrgbColorEncoding().ToPublic();
  DecodeOptions by_fields;
  by_fields.output_encoding = &linear_srgb;
  const DecodedFile from_fields = DecodeFile(XybImage(false), by_fields);
  EXPECT_NEAR(green(from_fields), linear, 1e-5);
  EXPECT_EQ(from_fields.pixel_encoding.transfer_function, VORN_TRANSFER_FUNCTION_LINEAR);
  // This image carries no ICC profile, so the original one is made from its colour fields, and the
  // output asked for does not change it.
  EXPECT_EQ(from_fields.original_icc, ProfileOf(SrgbColorEncoding()));

  DecodeOptions by_icc;
  // A target given as an ICC profile needs a CMS, unlike the conversion by fields above.
  by_icc.cms = VornGetDefaultCms();
  by_icc.output_icc = ProfileOf(SrgbColorEncoding());
  const DecodedFile from_icc = DecodeFile(XybImage(true), by_icc);
  EXPECT_NEAR(green(from_icc), encoded, 1e-3);
  EXPECT_EQ(from_icc.pixel_icc, by_icc.output_icc);

  // An image in its original profile is left alone, and says so.
  const DecodedFile lossless = DecodeFile(PatternImage(8, 8), by_fields);
  EXPECT_FLOAT_EQ(green(lossless), Pattern()(1, 3, 3) / 255.0f);
  EXPECT_EQ(lossless.pixel_encoding.transfer_function, VORN_TRANSFER_FUNCTION_SRGB);
}

TEST(Color, TheOutputProfileIsChosenOnlyAtItsEvent) {
  const Bytes file = XybImage(/*with_icc=*/true, /*is_gray=*/true);
  const VornColorEncoding gray = SrgbColorEncoding(true).ToPublic();
  const VornColorEncoding rgb = SrgbColorEncoding().ToPublic();
  const Bytes gray_icc = ProfileOf(SrgbColorEncoding(true));
  const Bytes rgb_icc = ProfileOf(SrgbColorEncoding());
  Decoder dec(VORN_DEC_BASIC_INFO | VORN_DEC_COLOR_ENCODING | VORN_DEC_IMAGE_READY);
  const auto request = [&](const VornColorEncoding* encoding, const Bytes& icc) {
    return VornDecoderSetOutputColorProfile(dec, encoding, icc.data(), icc.size());
  };
  VornDecoderSetCms(dec, *VornGetDefaultCms());
  // Rewinding after the CMS is set prepares the refusal further down, where an ICC request fails
  // until the CMS is given again.
  VornDecoderRewind(dec);
  dec.Give(file);

  ASSERT_EQ(dec.Next(), VORN_DEC_BASIC_INFO);
  // At BASIC_INFO the colours have not been reached: a request is an error, and asking for the
  // profile size reports that more input is needed.
  EXPECT_EQ(request(&gray, {}), VORN_DEC_ERROR);
  EXPECT_EQ(VornDecoderGetICCProfileSize(dec, VORN_PROFILE_FOR_ORIGINAL, nullptr),
            VORN_DEC_NEEDS_INPUT);
  Bytes buffer(8 * 8);
  // One 8-bit channel for 8 by 8 pixels. Having this buffer set before the colour event is what
  // makes the RGB requests fail later, as they would need three channels.
  ASSERT_EQ(dec.SetBuffer(buffer, {1, VORN_SAMPLE_UINT8, VORN_ENDIAN_NATIVE, 0}), 0);

  ASSERT_EQ(dec.Next(), VORN_DEC_COLOR_ENCODING);
  // The file carries an ICC profile, so there is no encoded form to return. The next call fails
  // because 64 bytes are too few for the profile.
  EXPECT_EQ(VornDecoderGetColorAsEncodedProfile(dec, VORN_PROFILE_FOR_ORIGINAL, nullptr),
            VORN_DEC_ERROR);
  EXPECT_EQ(VornDecoderGetColorAsICCProfile(dec, VORN_PROFILE_FOR_ORIGINAL, buffer.data(), 64),
            VORN_DEC_ERROR);
  EXPECT_EQ(request(nullptr, gray_icc), VORN_DEC_ERROR) << "the rewind dropped the CMS";
  VornDecoderSetCms(dec, *VornGetDefaultCms());
  // A request must name exactly one of the two, so neither and both are refused. So are 200 zero
  // bytes, which are no profile.
  EXPECT_EQ(request(nullptr, {}), VORN_DEC_ERROR);
  EXPECT_EQ(request(&gray, gray_icc), VORN_DEC_ERROR);
  EXPECT_EQ(request(nullptr, Bytes(200)), VORN_DEC_ERROR);
  EXPECT_EQ(request(&rgb, {}), VORN_DEC_ERROR) << "a grey buffer is set";
  EXPECT_EQ(request(nullptr, rgb_icc), VORN_DEC_ERROR) << "a grey buffer is set";
  EXPECT_EQ(request(nullptr, gray_icc), VORN_DEC_SUCCESS);
  EXPECT_EQ(VornDecoderSetPreferredColorProfile(dec, &gray), VORN_DEC_SUCCESS);

  ASSERT_EQ(dec.Next(), VORN_DEC_IMAGE_READY);
  // Once the pixels are out, even the grey encoding that suits the buffer comes too late.
  EXPECT_EQ(request(&gray, {}), VORN_DEC_ERROR);
}

}  // namespace
}  // namespace vorn::test
