/*
 * Checks how the default CMS turns an ICC profile back into a description by fields. Profiles made
 * from known encodings must give those encodings again, profiles from Little CMS must be
 * recognised by measurement or by their 'cicp' tag, and those that fields cannot express must keep
 * their bytes. The last tests feed altered, truncated and damaged profiles straight to
 * color_from_icc.
 */
#include <vorn/cms.h>

#include "support/color_descriptions.h"
#include "support/color_formulas.h"
#include "support/foreign_profiles.h"
#include "support/random.h"

namespace vorn::test {
namespace {

ColorEncoding Describe(const IccBytes& icc) {
  ColorEncoding encoding;
  EXPECT_OK(encoding.SetIccProfile(icc, VornGetDefaultCms()));
  return encoding;
}

// Kinds must match exactly, while the gamma and the chromaticities may be off by 1e-4, since they
// may have been measured. The rendering intent is left to the caller.
void ExpectSameFields(const ColorEncoding& found, const ColorEncoding& expected) {
  const VornColorEncoding a = found.ToPublic();
  const VornColorEncoding b = expected.ToPublic();
  EXPECT_EQ(a.color_space, b.color_space);
  EXPECT_EQ(a.white_point, b.white_point);
  EXPECT_EQ(a.primaries, b.primaries);
  EXPECT_EQ(a.transfer_function, b.transfer_function);
  EXPECT_NEAR(a.gamma, b.gamma, 1e-4);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(a.white_point_xy[i], b.white_point_xy[i], 1e-4);
    EXPECT_NEAR(a.primaries_red_xy[i], b.primaries_red_xy[i], 1e-4);
    EXPECT_NEAR(a.primaries_green_xy[i], b.primaries_green_xy[i], 1e-4);
    EXPECT_NEAR(a.primaries_blue_xy[i], b.primaries_blue_xy[i], 1e-4);
  }
}

TEST(DescribeProfile, FindsTheEncodingThatAProfileWasMadeFrom) {
  // These need numbers instead of names: encoding gammas, and a white point and primaries of their
  // own, one with a negative coordinate.
  std::vector<ColorEncoding> encodings = {
      WithGamma(Gray(TransferFunction::kSrgb), 1 / 2.2),
      WithIntent(WithGamma(SrgbColorEncoding(), 1 / 1.8), RenderingIntent::kAbsolute),
      WithGamut(SrgbColorEncoding(), {0.3457, 0.3585}, {{0.73, 0.27}, {0.16, 0.84}, {0.04, -0.02}}),
  };
  for (const TransferFunction transfer : kKnownTransferFunctions) {
    // The first two have a 'cicp' tag; the others must be measured.
    encodings.push_back(Rgb(Primaries::kP3, transfer));
    encodings.push_back(Rgb(Primaries::kP3, transfer, WhitePoint::kDci));
    encodings.push_back(Rgb(Primaries::kBt2100, transfer, WhitePoint::kE));
    encodings.push_back(Gray(transfer));
  }
  for (const ColorEncoding& encoding : encodings) {
    // Names the failing case by its index.
    SCOPED_TRACE(&encoding - encodings.data());
    ColorEncoding found = Describe(encoding.icc);
    ExpectSameFields(found, encoding);
    EXPECT_EQ(found.rendering_intent, encoding.rendering_intent);
    // The bytes may go only if the fields can replace them, so a cleared want_icc shows that the
    // description is sufficient.
    found.DropIccWhenDescribable(*VornGetDefaultCms());
    EXPECT_FALSE(found.want_icc);
  }
}

TEST(DescribeProfile, MeasuresProfilesOfOtherMakers) {
  const ColorEncoding& srgb = SrgbColorEncoding();
  // The sampled curves can be recognised only by their shape. The last four add a 'cicp' tag to an
  // sRGB profile: a usable tag overrides the rest, while one with limited range, primaries 5 or
  // transfer 2 is passed over, and sRGB is found as before.
  const struct {
    cmsHPROFILE profile;
    ColorEncoding expected;
  } kCases[] = {
      {cmsCreate_sRGBProfile(), srgb},
      {RgbProfile(SampledCurve(SrgbDecode)), srgb},
      {RgbProfile(SampledCurve(Bt709Decode)), Rgb(Primaries::kSrgb, TransferFunction::kBt709)},
      {RgbProfile(cmsBuildGamma(nullptr, 2.2)), WithGamma(srgb, 1 / 2.2)},
      {RgbProfile(SampledCurve([](double v) { return std::pow(v, 1.8); })),
       WithGamma(srgb, 1 / 1.8)},
      {WithCicp(cmsCreate_sRGBProfile(), 12, 16), Rgb(Primaries::kP3, TransferFunction::kPq)},
      {WithCicp(cmsCreate_sRGBProfile(), 12, 16, /*full_range=*/0), srgb},
      {WithCicp(cmsCreate_sRGBProfile(), 5, 16), srgb},
      {WithCicp(cmsCreate_sRGBProfile(), 12, 2), srgb},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(&c - kCases);
    ExpectSameFields(Describe(Save(c.profile)), c.expected);
  }
}

TEST(DescribeProfile, KeepsProfilesThatFieldsCannotReplace) {
  // A curve without a name, and two CMYK profiles. The tag on the last must not make it pass for
  // an RGB encoding.
  const struct {
    cmsHPROFILE profile;
    bool cmyk;
  } kCases[] = {
      {RgbProfile(SampledCurve([](double v) { return (v + v * v) / 2; })), false},
      {CmykProfile(), true},
      {WithCicp(CmykProfile(), 1, 13), true},
  };
  for (const auto& c : kCases) {
    ColorEncoding found = Describe(Save(c.profile));
    // CMYK is reported as RGB too; only the cmyk flag tells them apart.
    EXPECT_EQ(found.color_space, ColorSpace::kRgb);
    EXPECT_TRUE(found.HasTransfer(TransferFunction::kUnknown));
    EXPECT_EQ(found.cmyk, c.cmyk);
    found.DropIccWhenDescribable(*VornGetDefaultCms());
    EXPECT_TRUE(found.want_icc);
  }
}

// Returns whether the CMS accepts the profile. After a refusal it also checks that the outputs
// were reset.
bool CanDescribe(const std::vector<uint8_t>& icc, VornColorEncoding* found) {
  // Starts as true so that a refusal which leaves it untouched is noticed.
  VORN_BOOL cmyk = VORN_TRUE;
  if (VornGetDefaultCms()->color_from_icc(nullptr, icc.data(), icc.size(), found, &cmyk))
    return true;
  EXPECT_EQ(found->color_space, VORN_COLOR_SPACE_UNKNOWN);
  EXPECT_EQ(found->transfer_function, VORN_TRANSFER_FUNCTION_UNKNOWN);
  EXPECT_FALSE(cmyk);
  return false;
}

TEST(DescribeProfile, TakesTheIntentInEitherByteOrder) {
  std::vector<uint8_t> icc(SrgbColorEncoding().icc.begin(), SrgbColorEncoding().icc.end());
  VornColorEncoding found;
  // Bytes 64 to 67 of the header hold the intent, most significant byte first. Here the 2 is in
  // the first byte, as a little-endian writer would store it.
  icc[64] = 2;
  icc[67] = 0;
  ASSERT_TRUE(CanDescribe(icc, &found));
  EXPECT_EQ(found.rendering_intent, VORN_RENDERING_INTENT_SATURATION);
  // No rendering intent has the number 5 in either order.
  icc[64] = 5;
  EXPECT_FALSE(CanDescribe(icc, &found));
}

TEST(DescribeProfile, RefusesTruncatedProfilesAndSurvivesDamagedOnes) {
  Random random(1);
  // Shared by all calls, so it may hold an earlier description when a refusal has to reset it.
  VornColorEncoding found;
  for (const IccBytes& icc :
       {SrgbColorEncoding().icc, SrgbColorEncoding(true).icc, Save(CmykProfile())}) {
    // Prefixes that lack four bytes or fewer are not tried.
    for (size_t size = 0; size + 4 < icc.size(); size += 7) {
      EXPECT_FALSE(CanDescribe({icc.begin(), icc.begin() + size}, &found)) << size;
    }
    for (int i = 0; i < 50; ++i) {
      std::vector<uint8_t> damaged(icc.begin(), icc.end());
      for (int n = 0; n < 4; ++n) damaged[random.Below(damaged.size())] = random.Below(256);
      // The profile may still be readable, so the result is ignored. What counts is that the call
      // returns and that a refusal resets the outputs.
      CanDescribe(damaged, &found);
    }
  }
}

}  // namespace
}  // namespace vorn::test
