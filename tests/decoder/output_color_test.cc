// Requested encodings, ICC profiles and tone mapping, through the public interface.

#include <vorn/cms.h>

#include "decoder/planes_io.h"
#include "support/color_descriptions.h"
#include "support/color_formulas.h"
#include "support/render_formulas.h"

namespace vorn::test {
namespace {

using TF = TransferFunction;

constexpr int kXSize = 133;
constexpr int kYSize = 3;
// XYB is coded in steps of 1e-6, which its inverse and the curves magnify.
constexpr double kTolerance = 2e-4;

// The ways to ask for an output color space. A profile always comes with a CMS, while an encoding
// is tried with and without one.
enum class Ask { kNothing, kEncoding, kEncodingWithCms, kProfile };

Bytes ProfileOf(const ColorEncoding& encoding) {
  return Bytes(encoding.icc.data(), encoding.icc.data() + encoding.icc.size());
}

// `encoding` is ignored for kNothing. The options point to `fields`, which is why it is a local
// that outlives the decoding.
DoublePlanes DecodeTo(const StreamBuilder& stream, Ask ask, const ColorEncoding& encoding,
                      float display_nits = 0) {
  const VornColorEncoding fields = encoding.ToPublic();
  DecodeOptions options;
  options.desired_intensity_target = display_nits;
  if (ask == Ask::kEncodingWithCms || ask == Ask::kProfile) options.cms = VornGetDefaultCms();
  if (ask == Ask::kEncodingWithCms || ask == Ask::kEncoding) options.output_encoding = &fields;
  if (ask == Ask::kProfile) options.output_icc = ProfileOf(encoding);
  return DecodePlanes(stream, options);
}

// Has to run before XybFrame, which reads the intensity target from the metadata.
void DescribeImage(StreamBuilder& stream, const ColorEncoding& encoding, bool xyb,
                   float nits = 255) {
  ImageMetadata& metadata = stream.headers.metadata;
  metadata.color_encoding = encoding;
  metadata.xyb_encoded = xyb;
  metadata.bit_depth.bits_per_sample = 20;
  // Samples of 20 bits do not fit in 16-bit buffers.
  metadata.modular_16_bit_buffers_suffice = false;
  metadata.tone_mapping.intensity_target = nits;
}

DoublePlanes RandomLinearSrgb() { return RandomPlanes(3, kXSize, kYSize, 0.05f, 1); }

// `linear` has its 1 at the image's peak.
FrameRecipe XybFrame(const StreamBuilder& stream, const DoublePlanes& linear) {
  // LinearSrgbToXyb takes 1 as 255 nits, so an image's peak is scaled up: at 300 nits a 1 becomes
  // about 1.18, at 4000 nits about 15.7.
  const double scale = stream.headers.metadata.IntensityTarget() / 255.0;
  return FrameOf(
      stream, MapColors(MapSamples(linear, [&](double v) { return v * scale; }), LinearSrgbToXyb));
}

DoublePlanes Gamma22(const DoublePlanes& linear) {
  return MapSamples(linear, [](double v) { return std::pow(v, 1 / 2.2); });
}

TEST(OutputColor, XybBecomesTheImagesOwnEncodingOrTheRequestedOne) {
  const DoublePlanes linear = RandomLinearSrgb();
  const DoublePlanes wide = MapColors(linear, LinearSrgbToBt2100);
  // The expected values come from the test's own formulas. For PQ the image's peak of 300 nits is
  // 0.03 of the 10000 nits that the curve spans.
  const struct {
    ColorEncoding encoding;
    DoublePlanes expected;
  } kCases[] = {
      {SrgbColorEncoding(), MapSamples(linear, SrgbEncode)},
      {LinearSrgbColorEncoding(), linear},
      {Rgb(Primaries::kSrgb, TF::kBt709), MapSamples(linear, Bt709Encode)},
      {WithGamma(Rgb(Primaries::kBt2100, TF::kSrgb), 1 / 2.2), Gamma22(wide)},
      {Rgb(Primaries::kBt2100, TF::kPq),
       MapSamples(wide, [](double v) { return PqEncode(v * 0.03); })},
      {Rgb(Primaries::kBt2100, TF::kHlg), MapSamples(wide, HlgEncode)},
  };
  for (const auto& test : kCases) {
    // When nothing is requested the image itself declares the encoding under test. Otherwise it
    // declares P3 with the DCI curve, so a decoder that ignored the request would give visibly
    // different values.
    for (const Ask ask : {Ask::kNothing, Ask::kEncoding, Ask::kEncodingWithCms, Ask::kProfile}) {
      StreamBuilder stream(kXSize, kYSize);
      // At 300 nits the system gamma of HLG is 1.
      DescribeImage(stream, ask == Ask::kNothing ? test.encoding : Rgb(Primaries::kP3, TF::kDci),
                    /*xyb=*/true, 300);
      stream.AddFrame(XybFrame(stream, linear));
      EXPECT_TRUE(AreNear(DecodeTo(stream, ask, test.encoding), test.expected, kTolerance))
          << "case " << &test - kCases << ", way " << static_cast<int>(ask);
    }
  }
}

TEST(OutputColor, XybWithAProfileIsLinearSrgbUnlessThatProfileIsRequested) {
  // The attached profile describes this encoding, not the sRGB that DescribeImage puts in the
  // metadata. Without a CMS the decoder falls back to linear sRGB, and with one it can convert to
  // the profile.
  const ColorEncoding own = WithGamma(Rgb(Primaries::kBt2100, TF::kSrgb), 1 / 2.2);
  const DoublePlanes linear = RandomLinearSrgb();
  StreamBuilder stream(kXSize, kYSize);
  DescribeImage(stream, SrgbColorEncoding(), /*xyb=*/true);
  stream.icc = ProfileOf(own);
  stream.AddFrame(XybFrame(stream, linear));
  EXPECT_TRUE(AreNear(DecodePlanes(stream), linear, kTolerance));
  EXPECT_TRUE(AreNear(DecodeTo(stream, Ask::kProfile, own),
                      Gamma22(MapColors(linear, LinearSrgbToBt2100)), kTolerance));
}

TEST(OutputColor, ACmsThatFailsFailsTheFrame) {
  StreamBuilder stream(kXSize, kYSize);
  DescribeImage(stream, SrgbColorEncoding(), /*xyb=*/true);
  stream.AddFrame(XybFrame(stream, RandomLinearSrgb()));
  // The first system is left intact, to show that the request itself can be met. The others fail
  // at setup and during conversion.
  std::vector<VornCmsInterface> systems(3, *VornGetDefaultCms());
  // A generic lambda without captures converts to whatever function pointer the field has, so the
  // parameters need not be spelled out.
  systems[1].init = [](auto...) -> void* { return nullptr; };
  systems[2].run = [](auto...) -> VORN_BOOL { return VORN_FALSE; };
  const VornColorEncoding requested = Rgb(Primaries::kP3, TF::kSrgb).ToPublic();
  for (size_t i = 0; i < systems.size(); ++i) {
    DecodeOptions options;
    options.cms = &systems[i];
    options.output_encoding = &requested;
    EXPECT_EQ(DecodeFile(stream.bytes(), options).ok(), i == 0) << i;
  }
}

TEST(OutputColor, GreyAndColourCanBeAskedOfEachOtherEvenWithSavedFrames) {
  const DoublePlanes linear = RandomLinearSrgb();
  // Luminance is taken in linear light, before the curve. A grey image starts from it and a color
  // image must be reduced to it, so both directions share one expected result.
  const DoublePlanes luminance = MapColors(linear, [](Color v) {
    const double y = 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2];
    return Color{y, y, y};
  });
  for (const bool image_is_gray : {false, true}) {
    StreamBuilder stream(kXSize, kYSize);
    DescribeImage(stream, SrgbColorEncoding(image_is_gray), /*xyb=*/true);
    FrameRecipe frame = XybFrame(stream, image_is_gray ? luminance : linear);
    // The frame is written twice, so the conversion must also work in a stream whose first frame
    // is not its last.
    for (const bool is_last : {false, true}) {
      frame.header.is_last = is_last;
      stream.AddFrame(frame);
    }
    EXPECT_TRUE(AreNear(DecodeTo(stream, Ask::kEncoding, SrgbColorEncoding(!image_is_gray)),
                        MapSamples(luminance, SrgbEncode), kTolerance));
  }
}

TEST(OutputColor, XybLayersAreBlendedInTheImagesOwnEncodingOrNotAtAll) {
  const DoublePlanes linear = RandomLinearSrgb();
  StreamBuilder stream(kXSize, kYSize);
  DescribeImage(stream, SrgbColorEncoding(), /*xyb=*/true);
  FrameRecipe frame = XybFrame(stream, linear);
  frame.header.is_last = false;
  stream.AddFrame(frame);
  frame.header.is_last = true;
  frame.header.blending.mode = BlendMode::kMultiply;
  stream.AddFrame(frame);
  // Multiplying encoded values gives the square of the encoded sample. For a linear 0.5 that is
  // about 0.541, while multiplying in linear light would give about 0.537, well outside the
  // tolerance.
  EXPECT_TRUE(AreNear(DecodePlanes(stream),
                      MapSamples(linear, [](double v) { return std::pow(SrgbEncode(v), 2); }),
                      kTolerance));
  // A request for another encoding conflicts with blending in the image's own, so no planes are
  // expected at all.
  EXPECT_TRUE(DecodeTo(stream, Ask::kEncoding, LinearSrgbColorEncoding()).empty());
}

// The EETF of ITU-R BT.2408, Annex 5, for a display whose black is 0.
double ToneCurve(double nits, double image_nits, double display_nits) {
  const double range = PqEncode(image_nits / 10000);
  const double peak = PqEncode(display_nits / 10000) / range;
  const double knee = 1.5 * peak - 0.5;
  const double t = (PqEncode(nits / 10000) / range - knee) / (1 - knee);
  // Below the knee nothing changes. At t = 0 the spline equals the knee, so the two parts join,
  // and at t = 1 it equals `peak`, so the brightest pixel lands exactly on the display's limit.
  // From 4000 to 1000 nits the knee lies near 500 nits.
  if (t <= 0) return nits;
  const double spline = (2 * t * t * t - 3 * t * t + 1) * knee +
                        (t * t * t - 2 * t * t + t) * (1 - knee) +
                        (3 * t * t - 2 * t * t * t) * peak;
  return 10000 * PqDecode(spline * range);
}

// Runs from (9 / 141)², about 0.004, up to exactly 1 in the last column, so both ends of the tone
// curve are exercised. Equal channels keep primaries out of the result.
DoublePlanes GrayRamp() {
  return DoublePlanes(3, DoublePlane(kXSize, kYSize, [](int x, int) {
                        return std::pow((x + 9.0) / (kXSize + 8), 2);
                      }));
}

TEST(OutputColor, PqIsToneMappedToTheDisplay) {
  constexpr float kImageNits = 4000;
  constexpr float kDisplayNits = 1000;
  const ColorEncoding pq = Rgb(Primaries::kBt2100, TF::kPq);
  // Ramp values are relative to the image's peak, so 1 means 4000 nits and is shown at 1000. PQ
  // output encodes that as absolute light, 0.1 of 10000 nits, while sRGB output takes the
  // display's peak as 1.
  const auto shown = [&](double v) { return ToneCurve(v * kImageNits, kImageNits, kDisplayNits); };
  const DoublePlanes as_pq =
      MapSamples(GrayRamp(), [&](double v) { return PqEncode(shown(v) / 10000); });
  const DoublePlanes as_srgb =
      MapSamples(GrayRamp(), [&](double v) { return SrgbEncode(shown(v) / kDisplayNits); });
  // Asking for P3 with PQ expects the BT.2100 result because grey is the same in both. The images
  // that are not XYB ignore the requested encoding but are still tone mapped.
  const struct {
    bool xyb;
    Ask ask;
    ColorEncoding encoding;
    const DoublePlanes& expected;
  } kCases[] = {
      {true, Ask::kNothing, pq, as_pq},
      {true, Ask::kEncoding, SrgbColorEncoding(), as_srgb},
      {true, Ask::kEncodingWithCms, SrgbColorEncoding(), as_srgb},
      {true, Ask::kEncodingWithCms, Rgb(Primaries::kP3, TF::kPq), as_pq},
      {false, Ask::kNothing, pq, as_pq},
      // Only XYB images are converted on request.
      {false, Ask::kEncoding, SrgbColorEncoding(), as_pq},
      {false, Ask::kEncodingWithCms, SrgbColorEncoding(), as_pq},
  };
  for (const auto& test : kCases) {
    StreamBuilder stream(kXSize, kYSize);
    DescribeImage(stream, pq, test.xyb, kImageNits);
    // Without XYB the samples are stored as PQ already, so the ramp's 1 is written as the code for
    // 4000 nits.
    const auto encode = [&](double v) { return PqEncode(v * kImageNits / 10000); };
    stream.AddFrame(test.xyb ? XybFrame(stream, GrayRamp())
                             : FrameOf(stream, MapSamples(GrayRamp(), encode)));
    EXPECT_TRUE(
        AreNear(DecodeTo(stream, test.ask, test.encoding, kDisplayNits), test.expected, kTolerance))
        << "case " << &test - kCases;
  }
}

TEST(OutputColor, HlgGetsTheSystemGammaOfTheDisplay) {
  StreamBuilder stream(kXSize, kYSize);
  DescribeImage(stream, Rgb(Primaries::kBt2100, TF::kHlg), /*xyb=*/true, 1000);
  stream.AddFrame(XybFrame(stream, GrayRamp()));
  // The image's light already includes the system gamma for 1000 nits. Dividing by that exponent
  // undoes it and multiplying by the one for 200 nits applies the display's. This works per sample
  // only because the ramp is grey.
  const auto shown = [](double v) {
    return SrgbEncode(std::pow(v, HlgGamma(200) / HlgGamma(1000)));
  };
  EXPECT_TRUE(AreNear(DecodeTo(stream, Ask::kEncoding, SrgbColorEncoding(), 200),
                      MapSamples(GrayRamp(), shown), kTolerance));
}

}  // namespace
}  // namespace vorn::test
