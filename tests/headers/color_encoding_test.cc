/*
 * Checks how a colour encoding is read from and written to bits, compared with others, and filled
 * from the public C description. The bit tests spell out the stream by hand, then read it and,
 * where it is valid, write it back; the later tests mostly start from a valid encoding and vary
 * it. Enumerated fields share one coding: selectors 0 and 1 stand for themselves, selector 2 adds
 * 2 to four bits, and selector 3 adds 18 to six bits. Chromaticities are held as integers in
 * millionths and gamma in ten-millionths.
 */
#include "vorn/headers/color_encoding.h"

#include <cmath>
#include <functional>

#include "headers/hand_bits.h"
#include "support/color_descriptions.h"

namespace vorn::test {
namespace {

TEST(ColorEncoding, CodesOnlyTheFieldsThatItsSpaceHas) {
  ColorEncoding gray;
  // Gray has no primaries, so the white point, 2 + 8 = 10, is followed directly by the gamma flag.
  // The transfer function is 18 + 0.
  ExpectReadAndWritten({kNo, kNo, Choice(1), Choice(2, 4, 8), kNo, Choice(3, 6, 0), Choice(0)},
                       gray);
  EXPECT_TRUE(gray.IsGray());
  EXPECT_EQ(gray.white_point, WhitePoint::kE);
  EXPECT_TRUE(gray.HasTransfer(TransferFunction::kHlg));

  ColorEncoding xyb;
  // For XYB only the intent follows the colour space. The gamma is implied: 3333333 is one third
  // in ten-millionths.
  ExpectReadAndWritten({kNo, kNo, Choice(2, 4, 0), Choice(0)}, xyb);
  EXPECT_EQ(xyb.gamma, 3333333u);
  EXPECT_FALSE(xyb.HasTransfer(TransferFunction::kSrgb));

  HandBits bits = {kNo, kNo, Choice(0), Choice(1), Choice(2, 4, 0)};
  // Coordinates are signed and folded before coding: v becomes 2v, or -2v - 1 when negative. Red x
  // is 700000, folded to 1400000 = 1048576 + 351424. Green x is -1, folded to 1.
  bits.Add({Choice(2, 20, 351424), Choice(1, 19, 75712), Choice(0, 19, 1), Choice(3, 21, 102848)});
  bits.Add({Choice(0, 19, 200000), Choice(0, 19, 139999), kNo, Choice(2, 4, 14), Choice(1)});
  ColorEncoding custom;
  ExpectReadAndWritten(bits, custom);
  EXPECT_EQ(custom.red, (CustomChromaticity{700000, 300000}));
  EXPECT_EQ(custom.green, (CustomChromaticity{-1, 1100000}));
  EXPECT_EQ(custom.blue, (CustomChromaticity{100000, -70000}));
  EXPECT_TRUE(custom.HasTransfer(TransferFunction::kPq));
}

TEST(ColorEncoding, RefusesFieldsThatNoProfileCanExpress) {
  const Piece rgb = Choice(0), one = Choice(1), srgb = Choice(2, 4, 11), zero = Choice(0, 19, 0);
  // The two 24-bit values are gammas: 1220 is 0.000122, which is too small, and 10000001 is just
  // above 1.
  const HandBits kCases[] = {
      {kNo, kNo, Choice(2, 4, 1), one, one, kNo, srgb, one},              // Unknown space.
      {kNo, kNo, rgb, Choice(2, 4, 1), one, kNo, srgb, one},              // White point 3.
      {kNo, kNo, rgb, Choice(2, 4, 0), zero, zero, one, kNo, srgb, one},  // White at (0, 0).
      {kNo, kNo, rgb, one, one, kNo, Choice(2, 4, 0), one},               // Unknown curve.
      {kNo, kNo, rgb, one, one, kYes, {24, 1220}, one},
      {kNo, kNo, rgb, one, one, kYes, {24, 10000001}, one},
      {kNo, kNo, rgb, one, one, kNo, srgb, Choice(2, 4, 2)},  // Intent 4.
      {kNo, kNo, Choice(2, 4, 0), one},                       // XYB, relative.
  };
  for (const HandBits& bits : kCases) {
    ColorEncoding encoding;
    // The pointer difference prints the index of the failing case, which works only because the
    // loop takes each element by reference.
    EXPECT_ERROR(Read(bits, encoding)) << &bits - kCases;
  }
}

TEST(ColorEncoding, WithOnlyAProfileDoesNotPassForSrgb) {
  const HandBits bits = {kNo, kYes, Choice(0)};
  ColorEncoding encoding;
  ASSERT_OK(Read(bits, encoding));
  // Once a profile is announced, the encoding cannot be sized or written until its bytes are set.
  EXPECT_FALSE(CountFieldBits(encoding).ok());
  encoding.SetRawIcc(Rgb(Primaries::kP3, TransferFunction::kSrgb).icc);
  ExpectWritten(encoding, bits);
  EXPECT_FALSE(encoding.IsSameEncoding(SrgbColorEncoding()));
  EXPECT_EQ(encoding.ToPublic().transfer_function, VORN_TRANSFER_FUNCTION_UNKNOWN);

  ColorEncoding other = encoding;
  EXPECT_TRUE(encoding.IsSameEncoding(other));
  // The coded fields still agree here, so only the profile bytes can tell the two apart.
  other.SetRawIcc(SrgbColorEncoding().icc);
  EXPECT_FALSE(encoding.IsSameEncoding(other));
}

TEST(ColorEncoding, IsSameEncodingIgnoresOnlyTheIntent) {
  const PrimariesChromaticities wide = {{0.7, 0.3}, {0.2, 0.7}, {0.1, 0.05}};
  const PrimariesChromaticities wider = {{0.7, 0.3}, {0.2, 0.7}, {0.1, 0.04}};
  const ColorEncoding& srgb = SrgbColorEncoding();
  ColorEncoding cmyk = srgb;
  cmyk.cmyk = true;
  const ColorEncoding kDistinct[] = {srgb,
                                     cmyk,
                                     LinearSrgbColorEncoding(),
                                     SrgbColorEncoding(true),
                                     Rgb(Primaries::kP3, TransferFunction::kSrgb),
                                     WithGamma(srgb, 0.5),
                                     WithGamma(srgb, 0.45),
                                     WithGamut(srgb, {0.3, 0.3}, wide),
                                     WithGamut(srgb, {0.3, 0.31}, wide),
                                     WithGamut(srgb, {0.3, 0.3}, wider)};
  for (const ColorEncoding& a : kDistinct) {
    // Comparing addresses makes each entry equal to itself alone. A new entry must therefore
    // differ from all the others in more than its intent.
    for (const ColorEncoding& b : kDistinct) EXPECT_EQ(a.IsSameEncoding(b), &a == &b);
  }
  EXPECT_TRUE(srgb.IsSameEncoding(WithIntent(srgb, RenderingIntent::kAbsolute)));
}

// A white point and primaries a hair off D65 and P3, such as 0.3128 for 0.3127 and 0.2655 for
// 0.265. All fields are valid as long as gamma is.
VornColorEncoding AllCustom(double gamma) {
  return {VORN_COLOR_SPACE_RGB,
          VORN_WHITE_POINT_CUSTOM,
          {0.3128, 0.3291},
          VORN_PRIMARIES_CUSTOM,
          {0.68, 0.32},
          {0.2655, 0.69},
          {0.15, 0.06},
          VORN_TRANSFER_FUNCTION_GAMMA,
          gamma,
          VORN_RENDERING_INTENT_SATURATION};
}

TEST(ColorEncoding, SnapsCustomValuesToNamedOnes) {
  ColorEncoding c;
  // 0.3848 is close to 1 / 2.6 = 0.3846, the DCI curve.
  ASSERT_OK(c.SetFromPublic(AllCustom(0.3848)));
  EXPECT_TRUE(c.IsSameEncoding(Rgb(Primaries::kP3, TransferFunction::kDci)));
  ASSERT_OK(c.SetFromPublic(AllCustom(0.9995)));
  EXPECT_TRUE(c.HasTransfer(TransferFunction::kLinear));

  // White y and blue x are each 0.0012 away from the named values, which is too far to snap.
  VornColorEncoding beyond = AllCustom(0.45455);
  beyond.white_point_xy[1] = 0.3302;
  beyond.primaries_blue_xy[0] = 0.1488;
  ASSERT_OK(c.SetFromPublic(beyond));
  EXPECT_EQ(c.white, (CustomChromaticity{312800, 330200}));
  EXPECT_EQ(c.blue, (CustomChromaticity{148800, 60000}));
  EXPECT_EQ(c.gamma, 4545500u);
  EXPECT_EQ(c.ToPublic().primaries, VORN_PRIMARIES_CUSTOM);
  // Green on its own is near P3, but one distant primary keeps the whole set custom. The tight
  // tolerance shows that 0.2655 was not pulled to 0.265.
  EXPECT_NEAR(c.ToPublic().primaries_green_xy[0], 0.2655, 1e-9);
}

TEST(ColorEncoding, RefusesABadDescriptionAndStaysAsItWas) {
  // Each fault spoils one field of a valid description. NAN compares false with every bound, so a
  // range check has to be written to reject it, and -1e30 has to be caught before conversion to an
  // integer, where it would overflow.
  const std::function<void(VornColorEncoding&)> kFaults[] = {
      [](auto& d) { d.color_space = static_cast<VornColorSpace>(4); },
      [](auto& d) { d.white_point = static_cast<VornWhitePoint>(-1); },
      [](auto& d) { d.primaries = static_cast<VornPrimaries>(3); },
      [](auto& d) { d.transfer_function = static_cast<VornTransferFunction>(14); },
      [](auto& d) { d.rendering_intent = static_cast<VornRenderingIntent>(4); },
      [](auto& d) { d.gamma = 1.01; },
      [](auto& d) { d.gamma = 0.0001; },
      [](auto& d) { d.gamma = NAN; },
      [](auto& d) { d.white_point_xy[1] = 0; },
      [](auto& d) { d.white_point_xy[0] = NAN; },
      [](auto& d) { d.primaries_blue_xy[1] = 2.1; },
      [](auto& d) { d.primaries_red_xy[0] = -1e30; },
  };
  for (const auto& fault : kFaults) {
    VornColorEncoding description = AllCustom(0.5);
    fault(description);
    ColorEncoding c;
    EXPECT_ERROR(c.SetFromPublic(description)) << &fault - kFaults;
    // A refused description must leave no field half set, even when the fault is in one of the
    // last fields.
    EXPECT_TRUE(AllFieldsDefault(c));
  }
}

}  // namespace
}  // namespace vorn::test
