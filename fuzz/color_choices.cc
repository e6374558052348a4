/*
 * Draws colour descriptions for the fuzz targets and picks ICC profiles for them. A description
 * starts from ordinary enum values, some of which are then at times replaced by arbitrary numbers.
 * Profiles are not drawn field by field but taken from a fixed table, made partly with Little CMS
 * and partly with the library's own ColorEncoding. The order of the draws and the order of the
 * table both decide what a stored input means.
 */
#include "color_choices.h"

#include <algorithm>

#include "support/foreign_profiles.h"
#include "target.h"
#include "vorn/headers/color_encoding.h"

namespace vorn::fuzz {
namespace {

// For an x of 0.33 the usual range is 0.30 to 0.36; one time in 8 it is -1.67 to 2.33.
void DrawChromaticity(Choices& choices, float x, float y, double (&xy)[2]) {
  const float reach = choices.OneIn(8) ? 2.0f : 0.03f;
  xy[0] = choices.RoughFloat(x - reach, x + reach);
  xy[1] = choices.RoughFloat(y - reach, y + reach);
}

std::vector<uint8_t> Foreign(cmsHPROFILE profile) {
  const IccBytes saved = test::Save(profile);
  std::vector<uint8_t> bytes(saved.begin(), saved.end());
  // Little CMS stamps in the time of day, which would make runs differ.
  constexpr size_t kDateOffset = 24;
  constexpr size_t kDateBytes = 12;
  // Overwrites bytes 24 to 35 of the header, so the saved profile must have at least 36 bytes.
  std::fill_n(&bytes[kDateOffset], kDateBytes, 1);
  return bytes;
}

std::vector<uint8_t> Generated(ColorSpace space, Primaries primaries, TransferFunction transfer) {
  ColorEncoding encoding;
  encoding.color_space = space;
  encoding.primaries = primaries;
  encoding.SetTransferFunction(transfer);
  encoding.rendering_intent = RenderingIntent::kPerceptual;
  FUZZ_CHECK(encoding.BuildIcc().ok());
  return {encoding.icc.begin(), encoding.icc.end()};
}

// No single gamma fits this table: its entry at 0.2 lies near a gamma of 2.7, the one at 0.4 near
// 2.2. Whoever receives the curve must free it.
cmsToneCurve* OddCurve() {
  constexpr uint16_t kTable[] = {0, 900, 9000, 21000, 40000, 65535};
  return cmsBuildTabulatedToneCurve16(nullptr, std::size(kTable), kTable);
}

// Takes over `curve`, which can be freed here because the profile keeps a copy of its own.
cmsHPROFILE GrayProfile(cmsToneCurve* curve) {
  const cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
  cmsFreeToneCurve(curve);
  return profile;
}

}  // namespace

VornColorEncoding DrawColorEncoding(Choices& choices, bool is_gray) {
  VornColorEncoding color{};
  color.color_space = is_gray ? VORN_COLOR_SPACE_GRAY : VORN_COLOR_SPACE_RGB;
  if (choices.OneIn(8)) color.color_space = static_cast<VornColorSpace>(choices.RoughInt(0, 3));
  color.white_point = choices.Among(
      {VORN_WHITE_POINT_D65, VORN_WHITE_POINT_CUSTOM, VORN_WHITE_POINT_E, VORN_WHITE_POINT_DCI});
  color.primaries = choices.Among(
      {VORN_PRIMARIES_SRGB, VORN_PRIMARIES_CUSTOM, VORN_PRIMARIES_2100, VORN_PRIMARIES_P3});
  color.transfer_function = choices.Among(
      {VORN_TRANSFER_FUNCTION_SRGB, VORN_TRANSFER_FUNCTION_LINEAR, VORN_TRANSFER_FUNCTION_709,
       VORN_TRANSFER_FUNCTION_PQ, VORN_TRANSFER_FUNCTION_HLG, VORN_TRANSFER_FUNCTION_DCI,
       VORN_TRANSFER_FUNCTION_GAMMA});
  color.rendering_intent = static_cast<VornRenderingIntent>(choices.RoughInt(0, 3));
  color.gamma = choices.RoughFloat(0.001f, 1);
  // These replacements come before the tests for CUSTOM, so that a byte that happens to mean
  // CUSTOM gets its coordinates too.
  if (choices.OneIn(32)) color.white_point = static_cast<VornWhitePoint>(choices.Byte());
  if (choices.OneIn(32)) color.primaries = static_cast<VornPrimaries>(choices.Byte());
  if (choices.OneIn(32)) {
    color.transfer_function = static_cast<VornTransferFunction>(choices.Byte());
  }
  if (color.white_point == VORN_WHITE_POINT_CUSTOM) {
    DrawChromaticity(choices, 0.33f, 0.35f, color.white_point_xy);
  }
  if (color.primaries == VORN_PRIMARIES_CUSTOM) {
    DrawChromaticity(choices, 0.64f, 0.33f, color.primaries_red_xy);
    DrawChromaticity(choices, 0.25f, 0.65f, color.primaries_green_xy);
    DrawChromaticity(choices, 0.15f, 0.06f, color.primaries_blue_xy);
  }
  return color;
}

// The table is built on the first call and then kept, so spans into it stay valid. Adding or
// moving an entry changes which profile a stored input picks.
Span<const std::vector<uint8_t>> SampleProfiles() {
  static const std::vector<uint8_t> profiles[] = {
      Foreign(cmsCreate_sRGBProfile()),
      Foreign(test::RgbProfile(OddCurve())),
      Foreign(test::RgbProfile(cmsBuildGamma(nullptr, 1.8))),
      Foreign(test::WithCicp(cmsCreate_sRGBProfile(), /*primaries=*/9, /*transfer=*/16)),
      Foreign(GrayProfile(OddCurve())),
      Foreign(test::CmykProfile()),
      Generated(ColorSpace::kGray, Primaries::kSrgb, TransferFunction::kSrgb),
      Generated(ColorSpace::kRgb, Primaries::kP3, TransferFunction::kBt709),
      Generated(ColorSpace::kRgb, Primaries::kBt2100, TransferFunction::kHlg),
      Generated(ColorSpace::kXyb, Primaries::kSrgb, TransferFunction::kLinear),
  };
  return profiles;
}

// One byte modulo the ten entries: 13 picks entry 3.
const std::vector<uint8_t>& DrawProfile(Choices& choices) {
  return SampleProfiles()[choices.Below(SampleProfiles().size())];
}

}  // namespace vorn::fuzz
