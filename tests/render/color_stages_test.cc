// The stages that convert colours, against their standards.

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "render/test_pipeline.h"
#include "support/color_descriptions.h"
#include "support/color_formulas.h"
#include "support/render_formulas.h"
#include "vorn/base/simd.h"
#include "vorn/render/opsin_inverse.h"
#include "vorn/render/stages/tone_map.h"
#include "vorn/render/stages/transfer.h"
#include "vorn/render/stages/xyb.h"
#include "vorn/render/stages/ycbcr.h"

namespace vorn::test {
namespace {

using TF = TransferFunction;

// Builds the colour info as a decoder would from the image headers. A failure is reported without
// stopping, since a function that returns a value cannot use the ASSERT macros.
OutputColorInfo InfoFor(const ColorEncoding& own, float intensity_target = 255, bool xyb = true) {
  CodestreamHeaders headers;
  headers.metadata.color_encoding = own;
  headers.metadata.xyb_encoded = xyb;
  headers.metadata.tone_mapping.intensity_target = intensity_target;
  OutputColorInfo info;
  EXPECT_OK(info.InitFromMetadata(headers));
  return info;
}

DoublePlanes GrayRamp(double low, double high) {
  // Three equal planes of 201 samples that include both ends. Rounding to float first makes the
  // expected values start from exactly the numbers that the stage receives.
  return DoublePlanes(
      3, DoublePlane(201, 1, [=](int x, int) { return float(low + (high - low) * x / 200); }));
}

TEST(OutputColorInfo, FallsBackToLinearSrgbForAnXybImageWithOnlyAProfile) {
  for (const bool gray : {false, true}) {
    ColorEncoding own = SrgbColorEncoding(gray);
    // The encoding now carries only profile bytes, even though they describe sRGB. An XYB image
    // must then be converted to something known, while samples that are not XYB are already in the
    // profile's space.
    own.SetRawIcc(SrgbColorEncoding(gray).icc);
    const OutputColorInfo info = InfoFor(own);
    EXPECT_TRUE(info.PixelEncoding().IsSameEncoding(LinearSrgbColorEncoding(gray)));
    EXPECT_FALSE(info.output_is_own);
    EXPECT_TRUE(InfoFor(own, 255, /*xyb=*/false).output_is_own);
  }
}

TEST(OutputColorInfo, RefusesWhatCannotBeProduced) {
  ColorEncoding unknown_curve;
  unknown_curve.transfer_function = TF::kUnknown;
  const std::pair<OutputColorInfo, ColorEncoding> kCases[] = {
      {InfoFor(Rgb(Primaries::kSrgb, TF::kPq)), Xyb()},
      {InfoFor(Rgb(Primaries::kP3, TF::kSrgb)), Xyb()},
      {InfoFor(SrgbColorEncoding(), 255, /*xyb=*/false), unknown_curve},
  };
  // Each case is copied because the request works on the info. A refused request must leave the
  // output encoding as it was, equal to the image's own.
  for (auto [info, requested] : kCases) {
    EXPECT_ERROR(info.SetRequestedEncoding(requested));
    EXPECT_TRUE(info.output_encoding.IsSameEncoding(info.own_encoding));
  }
}

TEST(XybStage, InvertsTheForwardTransformIntoTheOutputPrimaries) {
  // Expected values are linear light even where the encoding has a curve, because this stage
  // converts only primaries and scale. A linear 1 stands for 255 nits, so a target of 1020 divides
  // by 4. Grey output puts the luminance into all three channels.
  const struct {
    ColorEncoding output;
    float intensity_target;
    std::function<Color(Color)> expected;
  } kCases[] = {
      {SrgbColorEncoding(), 255, [](Color v) { return v; }},
      {SrgbColorEncoding(), 1020,
       [](Color v) {
         return Color{v[0] / 4, v[1] / 4, v[2] / 4};
       }},
      {Rgb(Primaries::kBt2100, TF::kLinear), 255, LinearSrgbToBt2100},
      {Gray(TF::kSrgb), 255,
       [](Color v) {
         const double y = 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2];
         return Color{y, y, y};
       }},
      {Xyb(), 255,
       [](Color v) {
         const auto [x, y, b] = LinearSrgbToXyb(v);
         return Color{(x + 0.015386134) * 22.995789, y * 1.183, (b - y + 0.2777046) * 1.5021414};
       }},
  };
  const DoublePlanes linear = RandomPlanes(3, 13, 5);
  for (const auto& test : kCases) {
    OutputColorInfo info = InfoFor(SrgbColorEncoding(), test.intensity_target);
    ASSERT_OK(info.SetRequestedEncoding(test.output));
    EXPECT_TRUE(AreNear(Render(MapColors(linear, LinearSrgbToXyb), MakeStageXyb(info)),
                        MapColors(linear, test.expected), 3e-5))
        << &test - kCases;
  }
}

// A whole row may go eight lanes at a time; four columns alone go four at a time.
TEST(XybStage, ConvertsARowToTheSameBitsAsItsVectorsOneByOne) {
  // 204 columns make 25 steps of eight and one of four, so the long call has to use both paths. It
  // is also a multiple of kLanes, which keeps the short calls inside the buffers.
  constexpr size_t kXSize = 8 * 25 + 4;
  OpsinInverseParams params;
  params.InitDefault(255);
  std::array<std::vector<float>, 3> xyb;
  uint32_t bits = 1;
  for (std::vector<float>& channel : xyb) {
    for (size_t x = 0; x < kXSize; ++x) {
      bits = bits * 1664525 + 1013904223;
      // The top 24 bits fit a float exactly, giving values from -0.25 up to just below 0.75, so
      // negative inputs are covered too.
      channel.push_back(static_cast<float>(bits >> 8) * 0x1p-24f - 0.25f);
    }
  }
  // Special values must spread alike on both paths. They are the reason for comparing bits at the
  // end, as a NaN is not equal to itself.
  xyb[1][3] = NAN;
  xyb[2][9] = INFINITY;
  const std::array<const float*, 3> in = {xyb[0].data(), xyb[1].data(), xyb[2].data()};
  std::array<std::vector<float>, 3> row, vectors;
  row.fill(std::vector<float>(kXSize));
  vectors.fill(std::vector<float>(kXSize));
  ConvertXybRowToLinear(params, in, kXSize, {row[0].data(), row[1].data(), row[2].data()});
  for (size_t x = 0; x < kXSize; x += kLanes) {
    ConvertXybRowToLinear(params, {in[0] + x, in[1] + x, in[2] + x}, kLanes,
                          {vectors[0].data() + x, vectors[1].data() + x, vectors[2].data() + x});
  }
  for (size_t c = 0; c < 3; ++c) {
    for (size_t x = 0; x < kXSize; ++x) {
      ASSERT_EQ(BitCast<uint32_t>(row[c][x]), BitCast<uint32_t>(vectors[c][x])) << c << ' ' << x;
    }
  }
}

TEST(YcbcrStage, InvertsTheTransformOfJfif) {
  const DoublePlanes rgb = RandomPlanes(3, 13, 5);
  // The planes are in the order Cb, Y, Cr, with luma lowered by 128 / 255 and chroma centred on
  // zero. White becomes 0, 0.498, 0.
  const DoublePlanes ycbcr = MapColors(rgb, [](Color v) {
    const double y = 0.299 * v[0] + 0.587 * v[1] + 0.114 * v[2];
    return Color{(v[2] - y) / 1.772, y - 128.0 / 255, (v[0] - y) / 1.402};
  });
  EXPECT_TRUE(AreNear(Render(ycbcr, MakeStageYcbcr()), rgb, 1e-6));
}

TEST(TransferStages, FollowTheCurveOfTheEncoding) {
  // The ramp runs from lowest to 1, and a negative start also tests how a curve treats values
  // below zero. encode takes linear light relative to the intensity target: PQ is defined up to
  // 10000 nits, so at 4000 the input is multiplied by 0.4.
  const struct {
    ColorEncoding encoding;
    float intensity_target;
    double lowest;
    std::function<double(double)> encode;
    double tolerance;
  } kCases[] = {
      {LinearSrgbColorEncoding(), 255, -1, [](double v) { return v; }, 0},
      {SrgbColorEncoding(), 255, -1, SrgbEncode, 1e-6},
      {Rgb(Primaries::kSrgb, TF::kBt709), 255, 0, Bt709Encode, 1e-5},
      {Rgb(Primaries::kP3, TF::kDci), 255, 0, [](double v) { return std::pow(v, 1 / 2.6); }, 1e-5},
      {WithGamma(SrgbColorEncoding(), 0.5), 255, 0, [](double v) { return std::sqrt(v); }, 1e-5},
      {Rgb(Primaries::kBt2100, TF::kPq), 10000, -1, PqEncode, 5e-6},
      {Rgb(Primaries::kBt2100, TF::kPq), 4000, 0, [](double v) { return PqEncode(v * 0.4); }, 1e-5},
      // At 300 nits the system gamma is 1.
      {Rgb(Primaries::kBt2100, TF::kHlg), 300, -1, HlgEncode, 5e-6},
      {Rgb(Primaries::kBt2100, TF::kHlg), 2000, 0.001,
       [](double v) { return HlgEncode(std::pow(v, 1 / HlgGamma(2000))); }, 1e-5},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(&test - kCases);
    const OutputColorInfo info = InfoFor(test.encoding, test.intensity_target);
    const DoublePlanes linear = GrayRamp(test.lowest, 1);
    const DoublePlanes encoded = MapSamples(linear, test.encode);
    EXPECT_TRUE(AreNear(Render(linear, MakeStageFromLinear(info)), encoded, test.tolerance));
    // The same pair serves in reverse, so each curve is checked in both directions within one
    // tolerance. For the linear encoding that tolerance is 0, and samples must pass through
    // exactly.
    EXPECT_TRUE(AreNear(Render(encoded, MakeStageToLinear(info)), linear, test.tolerance));
  }
}

TEST(TransferStages, DoNotExistForAnUnknownCurve) {
  OutputColorInfo info = InfoFor(SrgbColorEncoding());
  info.output_encoding.transfer_function = TF::kUnknown;
  // A null stage tells the caller that no such conversion exists, so it has to be tested for
  // before use.
  EXPECT_EQ(MakeStageFromLinear(info), nullptr);
  EXPECT_EQ(MakeStageToLinear(info), nullptr);
}

TEST(ToneMappingStage, IsLeftOutWhenThereIsNothingToDo) {
  // In turn: the display matches the image, the display is brighter, the output is still HLG
  // itself, and the curve is neither PQ nor HLG.
  const std::tuple<TF, float, float> kCases[] = {
      {TF::kPq, 4000, 4000}, {TF::kPq, 1000, 4000}, {TF::kHlg, 1000, 300}, {TF::kSrgb, 1000, 300}};
  for (const auto& [transfer, image_nits, display_nits] : kCases) {
    OutputColorInfo info = InfoFor(Rgb(Primaries::kBt2100, transfer), image_nits);
    info.desired_intensity_target = display_nits;
    EXPECT_EQ(MakeStageToneMapping(info, /*cms_follows=*/false), nullptr);
  }
}

TEST(ToneMappingStage, KeepsDarkPqAndBendsThePeakToTheDisplay) {
  constexpr double kDisplayNits = 1000;
  for (const float image_nits : {4000.0f, 10000.0f}) {
    for (const bool cms_follows : {false, true}) {
      OutputColorInfo info = InfoFor(Rgb(Primaries::kBt2100, TF::kPq), image_nits);
      info.desired_intensity_target = kDisplayNits;
      // Without a colour management step to follow, an output of 1 keeps meaning the image's peak,
      // so a 4000-nit peak comes out as 0.25. With one it means the display's peak and comes out
      // as 1.
      const double nits_of_one = cms_follows ? kDisplayNits : image_nits;
      const DoublePlanes input = GrayRamp(0, 1);
      const DoublePlane output = Render(input, MakeStageToneMapping(info, cms_follows))[1];
      for (int x = 1; x < output.xsize; ++x) {
        const double nits = input[1](x, 0) * image_nits;
        // Dark samples must keep their absolute brightness. For a 4000-nit image, one step of the
        // ramp is 20 nits, so this covers roughly the first 15 samples.
        if (nits < 300) {
          EXPECT_NEAR(output(x, 0) * nits_of_one, nits, 0.1);
        }
        // The curve must keep rising; the slack of 0.01 nits only absorbs rounding.
        EXPECT_GT(output(x, 0) * nits_of_one, output(x - 1, 0) * nits_of_one - 0.01);
      }
      EXPECT_NEAR(output.samples.back() * nits_of_one, kDisplayNits, 0.1);
    }
  }
}

TEST(ToneMappingStage, GivesHlgTheSystemGammaOfTheDisplay) {
  for (const float display_nits : {300.0f, 4000.0f}) {
    OutputColorInfo info = InfoFor(Rgb(Primaries::kBt2100, TF::kHlg), 1000);
    ASSERT_OK(info.SetRequestedEncoding(SrgbColorEncoding()));
    info.desired_intensity_target = display_nits;
    // The input is light as shown at 1000 nits, so its system gamma is divided out and that of the
    // display applied. At 300 nits the gamma is 1 instead of 1.2, which gives an exponent of 0.83.
    const double gamma = HlgGamma(display_nits) / HlgGamma(1000);
    const DoublePlanes input = GrayRamp(0, 1);
    EXPECT_TRUE(AreNear(Render(input, MakeStageToneMapping(info, /*cms_follows=*/false)),
                        MapSamples(input, [&](double v) { return std::pow(v, gamma); }), 1e-5));
  }
}

TEST(ToneMappingStage, BringsSaturatedColoursIntoTheGamut) {
  OutputColorInfo info = InfoFor(Rgb(Primaries::kBt2100, TF::kPq), 10000);
  ASSERT_OK(info.SetRequestedEncoding(SrgbColorEncoding()));
  info.desired_intensity_target = 250;
  DoublePlanes input = RandomPlanes(3, 16, 16, -0.05f, 1);
  // Green carries most of the luminance. Even at 0.05 with red and blue at -0.05, the luminance is
  // about 0.018, so it stays positive while the colour lies outside the gamut.
  input[1] = RandomPlanes(1, 16, 16, 0.05f, 0.2f)[0];
  // Being within 0.5 of 0.5 is a range check: each output has to lie between 0 and 1, give or take
  // 1e-6.
  EXPECT_TRUE(AreNear(Render(input, MakeStageToneMapping(info, /*cms_follows=*/false)),
                      DoublePlanes(3, DoublePlane(16, 16, [](int, int) { return 0.5; })),
                      0.5 + 1e-6));
}

TEST(ToneMappingStage, GivesUpMostlySaturationForAColourThatIsTooBright) {
  OutputColorInfo info = InfoFor(Rgb(Primaries::kSrgb, TF::kHlg), 1000);
  ASSERT_OK(info.SetRequestedEncoding(SrgbColorEncoding()));
  info.desired_intensity_target = 100;
  const auto expected = [](Color v) {
    const double y = 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2];
    // The gamma acts on luminance, and scaling all channels by gray / y keeps the hue. The
    // exponent is below 1 for the dimmer display, so the colour gets brighter and blue passes 1.
    const double gray = std::pow(y, HlgGamma(100) / HlgGamma(1000));
    for (double& value : v) value *= gray / y;
    // Nine tenths of the grey that would bring blue down to 1; dimming does the rest.
    const double share = 0.9 * (v[2] - 1) / (v[2] - gray);
    for (double& value : v) value += share * (gray - value);
    return Color{v[0] / v[2], v[1] / v[2], 1};
  };
  // Red and green stay low and blue is at least 0.9, so blue is the largest channel and ends above
  // 1, as the formula above requires.
  DoublePlanes blues = RandomPlanes(2, 8, 2, 0.01f, 0.1f);
  blues.push_back(RandomPlanes(1, 8, 2, 0.9f, 1)[0]);
  EXPECT_TRUE(AreNear(Render(blues, MakeStageToneMapping(info, /*cms_follows=*/false)),
                      MapColors(blues, expected), 3e-5));
}

}  // namespace
}  // namespace vorn::test
