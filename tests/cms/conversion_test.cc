/*
 * Checks colour conversion at three levels: through the C interface of the default CMS, through
 * the profiles the library generates, and on whole images with threads. Convert runs init, run and
 * destroy on packed samples, and the results are compared with formulas in double precision or
 * with known values. Profiles built with Little CMS stand in for those of other makers, including
 * CMYK and Lab-based ones.
 */
#include <gmock/gmock.h>
#include <vorn/cms.h>

#include "cms/parsed_profile.h"
#include "cms/profile_transform.h"
#include "support/color_descriptions.h"
#include "support/color_formulas.h"
#include "support/foreign_profiles.h"
#include "support/random.h"
#include "support/thread_pool.h"
#include "vorn/headers/cms_transform.h"
#include "vorn/headers/image_with_metadata.h"

namespace vorn::test {
namespace {

using Samples = std::vector<float>;
using Pixel = std::array<double, 3>;

// Also fails when the number of samples differs.
auto Near(const Samples& expected, float tolerance) {
  return testing::Pointwise(testing::FloatNear(tolerance), expected);
}

// Only the ICC bytes are given, so the fields of the encoding are whatever the default CMS finds
// in them.
ColorEncoding FromProfile(cmsHPROFILE profile) {
  ColorEncoding encoding;
  EXPECT_OK(encoding.SetIccProfile(Save(profile), VornGetDefaultCms()));
  return encoding;
}

// Returns the state of the CMS, or null when it refuses the conversion. The third member of each
// profile is left empty, so the CMS is given only ICC bytes and a channel count. These bytes are
// borrowed from the encodings.
void* Init(const ColorEncoding& from, const ColorEncoding& to, float nits, size_t num_threads,
           size_t num_pixels) {
  const VornCmsInterface& cms = *VornGetDefaultCms();
  const VornColorProfile input = {from.icc.data(), from.icc.size(), {}, from.NumChannels()};
  const VornColorProfile output = {to.icc.data(), to.icc.size(), {}, to.NumChannels()};
  return cms.init(cms.init_data, num_threads, num_pixels, &input, &output, nits);
}

// Uses buffers of the exact size, so that the sanitizers see any excess.
Samples Convert(const ColorEncoding& from, const ColorEncoding& to, const Samples& in,
                float nits = 255) {
  const size_t num_pixels = in.size() / from.NumChannels();
  Samples out(num_pixels * to.NumChannels());
  void* state = Init(from, to, nits, 1, num_pixels);
  // The short circuit keeps run from being called without a state; destroy below is reached either
  // way.
  EXPECT_TRUE(state != nullptr &&
              VornGetDefaultCms()->run(state, 0, in.data(), out.data(), num_pixels));
  VornGetDefaultCms()->destroy(state);
  return out;
}

Samples RandomSamples(size_t count, float low, float high) {
  // Seeded anew on each call, so equal arguments give equal samples.
  Random random(1);
  Samples samples(count);
  for (float& sample : samples) sample = random.Float(low, high);
  return samples;
}

// Extends a curve for positive values to negative ones by symmetry: squaring takes -0.5 to -0.25.
// The CMS is expected to treat negative samples the same way.
Pixel Each(const Pixel& p, const std::function<double(double)>& curve) {
  const auto mirrored = [&](double v) { return std::copysign(curve(std::abs(v)), v); };
  return {mirrored(p[0]), mirrored(p[1]), mirrored(p[2])};
}

Pixel Scale(const Pixel& p, double factor) { return {p[0] * factor, p[1] * factor, p[2] * factor}; }

// ITU-R BT.2407.
Pixel Bt2100ToSrgb(const Pixel& p) {
  // Each row sums to one within rounding, so grey stays grey. Saturated colours may leave the
  // range: pure green gives about (-0.59, 1.13, -0.10).
  return {1.6605 * p[0] - 0.5876 * p[1] - 0.0728 * p[2],
          -0.1246 * p[0] + 1.1329 * p[1] - 0.0083 * p[2],
          -0.0182 * p[0] - 0.1006 * p[1] + 1.1187 * p[2]};
}

// Scales all three channels by the luminance raised to gamma - 1, which keeps their ratios.
// Calling it with 1 / gamma undoes it. For a gamma below one the exponent is negative, so the
// luminance must be above zero.
Pixel Ootf(const Pixel& p, double gamma) {
  return Scale(p, std::pow(0.2627 * p[0] + 0.678 * p[1] + 0.0593 * p[2], gamma - 1));
}

TEST(DefaultCms, ConvertsRgbAsTheFormulasDo) {
  const ColorEncoding& srgb = SrgbColorEncoding();
  const ColorEncoding& linear = LinearSrgbColorEncoding();
  const ColorEncoding wide = Rgb(Primaries::kBt2100, TransferFunction::kLinear);
  const ColorEncoding pq = Rgb(Primaries::kBt2100, TransferFunction::kPq);
  const ColorEncoding hlg = Rgb(Primaries::kBt2100, TransferFunction::kHlg);
  // Matches no named curve. The inverse of the other unnamed curve, v / (2 - v), is 2y / (1 + y),
  // which is what the last formula applies to bent(v).
  const auto bent = [](double v) { return (v + v * v) / 2; };
  const struct {
    ColorEncoding from;
    ColorEncoding to;
    // The luminance that a linear 1 stands for. Decoded PQ is relative to 10000 nits, hence the
    // factors 10000 / 5000 = 2 and 4000 / 10000 = 0.4. For HLG it also selects the system gamma:
    // none is expected at 300 nits, 1.2 at 1000.
    float nits;
    float lowest;
    // Largest absolute error allowed in one sample. Zero for equal encodings means that the
    // samples must come through unchanged.
    float tolerance;
    std::function<Pixel(Pixel)> formula;
  } kCases[] = {
      {pq, pq, 255, 0, 0, [](Pixel p) { return p; }},
      {srgb, linear, 255, -1, 1e-6f, [](Pixel p) { return Each(p, SrgbDecode); }},
      {linear, srgb, 255, -1, 1e-6f, [](Pixel p) { return Each(p, SrgbEncode); }},
      {WithGamma(srgb, 0.5), srgb, 255, -1, 5e-5f,
       [](Pixel p) { return Each(p, [](double v) { return SrgbEncode(v * v); }); }},
      {Rgb(Primaries::kBt2100, TransferFunction::kDci), linear, 255, 0, 5e-4f,
       [](Pixel p) { return Bt2100ToSrgb(Each(p, [](double v) { return std::pow(v, 2.6); })); }},
      // Much of this lies outside sRGB, where the curve is steep.
      {wide, srgb, 255, 0, 3e-3f, [](Pixel p) { return Each(Bt2100ToSrgb(p), SrgbEncode); }},
      {pq, linear, 5000, 0, 1e-3f,
       [](Pixel p) { return Bt2100ToSrgb(Scale(Each(p, PqDecode), 2)); }},
      // Where PQ is approximated, its bounds hold only away from black.
      {wide, pq, 4000, 0.01f, 5e-6f, [](Pixel p) { return Each(Scale(p, 0.4), PqEncode); }},
      {hlg, wide, 300, 0, 1e-6f, [](Pixel p) { return Each(p, HlgDecode); }},
      {hlg, wide, 1000, 0, 1e-5f, [](Pixel p) { return Ootf(Each(p, HlgDecode), 1.2); }},
      {hlg, wide, 100, 0, 1e-5f,
       [](Pixel p) {
         p = Ootf(Each(p, HlgDecode), HlgGamma(100));
         // One factor for all channels brings the largest down to 1 and keeps the hue: a peak of
         // 1.25 scales the pixel by 0.8. The 1.0 in the list leaves pixels already in range alone.
         return Scale(p, 1 / std::max({1.0, p[0], p[1], p[2]}));
       }},
      {pq, hlg, 4000, 0.3f, 1e-4f,
       [](Pixel p) {
         // The HLG steps in reverse: from display light to scene light with the inverse gamma,
         // then the curve.
         return Each(Ootf(Scale(Each(p, PqDecode), 2.5), 1 / HlgGamma(4000)), HlgEncode);
       }},
      // Both are scene light, so there is no system gamma.
      {hlg, Rgb(Primaries::kSrgb, TransferFunction::kHlg), 1000, 0.9f, 2e-4f,
       [](Pixel p) { return Each(Bt2100ToSrgb(Each(p, HlgDecode)), HlgEncode); }},
      // Equal descriptions, as neither curve has a name.
      {FromProfile(RgbProfile(SampledCurve(bent))),
       FromProfile(RgbProfile(SampledCurve([](double v) { return v / (2 - v); }))), 255, 0, 2e-4f,
       [&](Pixel p) { return Each(p, [&](double v) { return 2 * bent(v) / (1 + bent(v)); }); }},
  };
  for (const auto& c : kCases) {
    // 301 pixels are one more than a multiple of four, so a loop over four lanes has a remainder
    // to handle.
    const Samples in = RandomSamples(3 * 301, c.lowest, 1);
    const Samples out = Convert(c.from, c.to, in, c.nits);
    double worst = 0;
    for (size_t i = 0; i < in.size(); ++i) {
      // Each output sample depends on its whole pixel, so the formula is evaluated from the
      // pixel's first sample.
      const float* pixel = &in[i - i % 3];
      const double error = std::abs(out[i] - c.formula({pixel[0], pixel[1], pixel[2]})[i % 3]);
      // Written so that NaN sticks: a NaN error fails the comparison and is stored, and is then
      // not replaced. The check after the loop fails on it.
      if (!(error <= worst) && !std::isnan(worst)) worst = error;
    }
    EXPECT_LE(worst, c.tolerance) << "case " << &c - kCases;
  }
}

TEST(DefaultCms, ConvertsGrey) {
  const ColorEncoding& gray = LinearSrgbColorEncoding(/*is_gray=*/true);
  // The 0.5 is the encoding exponent, so decoding squares. Negative input is mirrored and values
  // above one are not clipped.
  EXPECT_THAT(Convert(WithGamma(gray, 0.5), gray, {0.5f, -0.5f, 2}),
              Near({0.25f, -0.25f, 4}, 1e-6f));
  EXPECT_THAT(Convert(WithGamma(gray, 0.5), LinearSrgbColorEncoding(), {0.5f, 1}),
              Near({0.25f, 0.25f, 0.25f, 1, 1, 1}, 5e-4f));
  // Luminances after adaptation to D50.
  EXPECT_THAT(Convert(LinearSrgbColorEncoding(), gray, {1, 0, 0, 0, 1, 0, 1, 1, 1}),
              Near({0.2225f, 0.7169f, 1}, 1e-4f));
  // 0.5 decodes to 0.5 * 0.5 / 3 = 1/12. The system gamma of 1.2 is expected on the positive
  // sample only.
  EXPECT_THAT(Convert(Gray(TransferFunction::kHlg), gray, {0.5f, -0.5f}, 1000),
              Near({std::pow(1.0f / 12, 1.2f), -1.0f / 12}, 1e-6f));
}

// Its curve leads to Lab, so both directions are left to Little CMS.
TEST(DefaultCms, ConvertsToAndFromAProfileOfLightness) {
  cmsToneCurve* identity = cmsBuildGamma(nullptr, 1);
  const cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), identity);
  // The profile holds its own copy of the curve.
  cmsFreeToneCurve(identity);
  // With Lab as the connection space the curve yields lightness, so 0.5 means L* = 50 and a
  // luminance of ((50 + 16) / 116)^3 = 0.18419.
  cmsSetPCS(profile, cmsSigLabData);
  const ColorEncoding lightness = FromProfile(profile);
  const ColorEncoding& linear = LinearSrgbColorEncoding(/*is_gray=*/true);
  EXPECT_THAT(Convert(lightness, linear, {0, 0.5f, 1}), Near({0, 0.18419f, 1}, 1e-4f));
  EXPECT_THAT(Convert(linear, lightness, {0, 0.18419f, 1}), Near({0, 0.5f, 1}, 1e-4f));
}

TEST(DefaultCms, TakesOneForNoInk) {
  const ColorEncoding cmyk = FromProfile(CmykProfile());
  // In this profile each colour is multiplied by black, so a black sample of 0.25 turns white into
  // 0.25 and 1 everywhere is white.
  EXPECT_THAT(Convert(cmyk, LinearSrgbColorEncoding(), {1, 1, 1, 1, 0, 1, 0.5f, 1, 1, 1, 1, 0.25f}),
              Near({1, 1, 1, 0, 1, 0.5f, 0.25f, 0.25f, 0.25f}, 1e-3f));
  // CMYK is accepted as a source but not as a destination, not even for itself.
  EXPECT_EQ(Init(cmyk, cmyk, 255, 1, 1), nullptr);
}

TEST(DefaultCms, PrefersTableZeroHoweverItIsStored) {
  // The table is stored under AToB1, and AToB0 is only a link to it.
  const cmsHPROFILE shared = CmykProfile(cmsSigAToB1Tag);
  cmsLinkTag(shared, cmsSigAToB0Tag, cmsSigAToB1Tag);

  const cmsHPROFILE both = CmykProfile();
  cmsPipeline* black = cmsPipelineAlloc(nullptr, 4, 3);
  // Without initial data the table is all zeros, so a conversion that picked AToB1 would miss the
  // expected colours.
  cmsPipelineInsertStage(black, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 2, 4, 3, nullptr));
  cmsWriteTag(both, cmsSigAToB1Tag, black);
  cmsPipelineFree(black);

  for (const cmsHPROFILE profile : {shared, both}) {
    EXPECT_THAT(Convert(FromProfile(profile), LinearSrgbColorEncoding(), {0, 1, 0.5f, 1}),
                Near({0, 1, 0.5f}, 1e-3f));
  }
}

// No profile can be made from such a description, and so no linear one either.
TEST(DefaultCms, UsesTheProfileItselfWhenAnApplicationsDescriptionHasNoLinearTwin) {
  VornCmsInterface cms = *VornGetDefaultCms();
  // Reports success but hides the colour space. The lambda captures nothing because it must
  // convert to a C function pointer.
  cms.color_from_icc = [](void*, const uint8_t* icc, size_t size, VornColorEncoding* found,
                          VORN_BOOL* cmyk) {
    const VORN_BOOL ok = VornGetDefaultCms()->color_from_icc(nullptr, icc, size, found, cmyk);
    found->color_space = VORN_COLOR_SPACE_UNKNOWN;
    return ok;
  };
  // The altered copy is passed on by address, so it has to stay alive and in place as long as the
  // transform.
  cms.init_data = &cms;
  CmsTransform transform(cms);
  ASSERT_OK(transform.Init(SrgbColorEncoding(), LinearSrgbColorEncoding(), 255, 1, 1));
  float r = 0.5f, g = 0, b = 1;
  // Input and output are the same variables, so this also covers conversion in place. There is no
  // black plane.
  ASSERT_OK(transform.ConvertRow(0, {&r, &g, &b, nullptr}, {&r, &g, &b}, 1));
  EXPECT_NEAR(r, SrgbDecode(0.5), 1e-4);

  // Under the same interface an HLG source has to be refused instead of being left to its profile.
  EXPECT_ERROR(transform.Init(Rgb(Primaries::kSrgb, TransferFunction::kHlg), SrgbColorEncoding(),
                              255, 1, 1));
}

TEST(DefaultCms, RefusesBuffersWhoseSizeWouldWrap) {
  const ColorEncoding& srgb = SrgbColorEncoding();
  // Three samples per pixel make the first product wrap to 2. In the second each factor is
  // harmless until threads, 32 pixels and 3 channels are multiplied.
  EXPECT_EQ(Init(srgb, srgb, 255, 1, SIZE_MAX / 3 + 1), nullptr);
  EXPECT_EQ(Init(srgb, srgb, 255, SIZE_MAX / 96 + 1, 32), nullptr);
}

TEST(GeneratedProfiles, XybOneUndoesTheScaledTransform) {
  const Samples linear = RandomSamples(3 * 100, 0, 1);
  Samples scaled_xyb;
  for (size_t i = 0; i < linear.size(); i += 3) {
    // Mixes the channels with weights that sum to one, then takes the cube root with a bias.
    // Subtracting the root of the bias maps black to 0.
    const auto cone = [&](double r, double g, double b) {
      constexpr double kBias = 0.0037930732552754493;
      return std::cbrt(r * linear[i] + g * linear[i + 1] + b * linear[i + 2] + kBias) -
             std::cbrt(kBias);
    };
    const double l = cone(0.30, 0.622, 0.078);
    const double m = cone(0.23, 0.692, 0.078);
    const double s = cone(0.24342268924547819, 0.20476744424496821, 0.55180986650955360);
    // For grey l, m and s agree, so the first and third samples stay at their offsets, about 0.354
    // and 0.417, and only the second varies.
    scaled_xyb.push_back(((l - m) / 2 + 0.015386134) * 22.995788804);
    scaled_xyb.push_back((l + m) / 2 * 1.183000077);
    scaled_xyb.push_back((s - (l + m) / 2 + 0.27770459) * 1.502141333);
  }
  EXPECT_THAT(Convert(Xyb(), LinearSrgbColorEncoding(), scaled_xyb), Near(linear, 5e-4f));
}

// The table is for programs that do not know the 'cicp' tag, so only a transform below ours uses
// it.
TEST(GeneratedProfiles, HdrOnesShowGreyOnAnOrdinaryDisplay) {
  const struct {
    TransferFunction transfer;
    float signal;
    // Relative to the display's white. PQ is scaled so that 250 nits is 1 and the peak signal is
    // held there; HLG takes the system gamma for 80 nits.
    double luminance;
  } kCases[] = {
      {TransferFunction::kPq, 0, 0},
      {TransferFunction::kPq, 0.25f, PqDecode(0.25) * 10000 / 250},
      {TransferFunction::kPq, 1, 1},
      {TransferFunction::kHlg, 0, 0},
      {TransferFunction::kHlg, 0.5f, std::pow(1.0 / 12, HlgGamma(80))},
      {TransferFunction::kHlg, 1, 1},
  };
  for (const auto& c : kCases) {
    const ParsedProfile profile =
        Must(ParsedProfile::Open(Rgb(Primaries::kP3, c.transfer).icc.span()));
    Samples pixel(3, c.signal);
    // Reads and writes the same buffer.
    Must(ProfileTransform::CreateToXyz(profile)).Run(pixel.data(), pixel.data(), 1);
    const float y = c.luminance;
    // Equal signals must give a multiple of the D50 white point, (0.9642, 1, 0.8249).
    EXPECT_THAT(pixel, Near({0.9642f * y, y, 0.8249f * y}, 2e-3f)) << &c - kCases;
  }
}

TEST(ImageConversion, ConvertsACopyWithItsBlackPlaneOnThreads) {
  constexpr size_t kXSize = 7, kYSize = 40;
  const VornMemoryManager* memory = DefaultMemoryManager();
  ImageMetadata metadata;
  metadata.extra_channels.resize(2);
  // Black is deliberately not the first extra channel, so it has to be found by its type.
  metadata.extra_channels[1].type = ExtraChannelType::kBlack;
  ImageWithMetadata image(memory, &metadata), storage(memory, &metadata);
  ASSERT_OK(image.SetColorImage(Must(FloatImage::Create(memory, kXSize, kYSize)),
                                FromProfile(CmykProfile())));
  for (int i = 0; i < 2; ++i)
    image.extra_channels.push_back(Must(FloatPlane::Create(memory, kXSize, kYSize)));
  for (size_t y = 0; y < kYSize; ++y) {
    for (size_t x = 0; x < kXSize; ++x) {
      // The largest sum is 6 + 2 + 39 = 47, so samples stay below one.
      for (size_t c = 0; c < 3; ++c) image.color.Row(c, y)[x] = (x + c + y) / 48.0f;
      // Zero is full black ink and one is none, so every third position must come out black.
      image.extra_channels[1].Row(y)[x] = (x + y) % 3 != 0;
    }
  }

  const ThreadPool pool(4);
  const ColorEncoding& linear = LinearSrgbColorEncoding();
  // The returned pointer tells where the result is. The source must stay as it was, as the loop
  // below still reads it.
  ASSERT_EQ(Must(ConvertImageToColorEncoding(image, linear, *VornGetDefaultCms(), pool.runner(),
                                             &storage)),
            &storage);
  EXPECT_TRUE(storage.color_encoding.IsSameEncoding(linear));
  for (size_t i = 0; i < 3 * kXSize * kYSize; ++i) {
    const size_t c = i % 3, x = i / 3 % kXSize, y = i / 3 / kXSize;
    ASSERT_NEAR(storage.color.Row(c, y)[x], image.color.Row(c, y)[x] * ((x + y) % 3 != 0), 1e-3);
  }

  // A CMYK image without its black plane cannot be converted, and the failure must leave its
  // encoding in place.
  image.extra_channels.clear();
  EXPECT_ERROR(image.TransformTo(linear, *VornGetDefaultCms(), pool.runner()));
  EXPECT_TRUE(image.color_encoding.cmyk);
}

TEST(ImageConversion, SpreadsAGreyRectangleOverThreePlanes) {
  FloatImage source = Must(FloatImage::Create(DefaultMemoryManager(), 4, 3)), result;
  // Only this sample is set, at the corner that the rectangle below selects.
  source.Row(0, 2)[3] = 0.5f;
  const auto convert = [&](const ColorEncoding& to) {
    return ConvertImageColorSpace(SrgbColorEncoding(/*is_gray=*/true), 255, source, nullptr,
                                  {3, 2, 1, 1}, to, *VornGetDefaultCms(), {}, &result);
  };
  // A grey source needs a grey destination here, although the result has three planes.
  EXPECT_ERROR(convert(LinearSrgbColorEncoding()));
  ASSERT_OK(convert(LinearSrgbColorEncoding(/*is_gray=*/true)));
  // The result has the size of the rectangle, not of the source, and starts at the origin.
  EXPECT_EQ(Rect::Of(result), (Rect{0, 0, 1, 1}));
  for (const FloatPlane& plane : result) EXPECT_NEAR(plane.Row(0)[0], SrgbDecode(0.5), 1e-6);
}

TEST(ImageConversion, LeavesAnImageInTheWantedEncodingAlone) {
  const ImageMetadata metadata;
  const ImageWithMetadata image(DefaultMemoryManager(), &metadata);
  // The CMS is empty and the storage null, so this passes only if neither is needed.
  EXPECT_EQ(Must(ConvertImageToColorEncoding(image, SrgbColorEncoding(), {}, {}, nullptr)), &image);
}

}  // namespace
}  // namespace vorn::test
