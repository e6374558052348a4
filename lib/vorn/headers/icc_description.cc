/*
 * Builds a profile's description by joining short tokens for colour space, white point, primaries,
 * rendering intent and transfer function. IccDescriptionText picks the parts that apply, then
 * looks the joined text up in a table of common names. The position of a token matters, because
 * the same text can stand for different things: "DCI" can be a white point, primaries or a
 * transfer function.
 */
#include "vorn/headers/icc_description.h"

#include <algorithm>
#include <cstdio>

namespace vorn {
namespace {

// Stands in for an enum value that no case handles, so a bad field shows in the text instead of
// failing.
constexpr char kInvalid[] = "Invalid";

// "%g" keeps six significant digits and drops trailing zeros: 0.3127 stays "0.3127", and 1.0 / 3
// becomes "0.333333".
std::string IccFormatNumber(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%g", value);
  std::string text = buffer;
  // The application's locale must not change the profile.
  std::replace(text.begin(), text.end(), ',', '.');
  return text;
}

// The semicolon keeps the numbers apart from the underscores between tokens, as in "0.3127;0.329".
std::string XyToken(const double (&xy)[2]) {
  return IccFormatNumber(xy[0]) + ';' + IccFormatNumber(xy[1]);
}

// clang-format off
std::string WhitePointToken(const VornColorEncoding& c) {
  switch (c.white_point) {
    case VORN_WHITE_POINT_D65: return "D65";
    case VORN_WHITE_POINT_E: return "EER";
    case VORN_WHITE_POINT_DCI: return "DCI";
    case VORN_WHITE_POINT_CUSTOM: return XyToken(c.white_point_xy);
  }
  return kInvalid;
}

std::string PrimariesToken(const VornColorEncoding& c) {
  switch (c.primaries) {
    case VORN_PRIMARIES_SRGB: return "SRG";
    case VORN_PRIMARIES_2100: return "202";
    case VORN_PRIMARIES_P3: return "DCI";
    case VORN_PRIMARIES_CUSTOM:
      return XyToken(c.primaries_red_xy) + ';' + XyToken(c.primaries_green_xy) + ';' +
             XyToken(c.primaries_blue_xy);
  }
  return kInvalid;
}

std::string IntentToken(const VornColorEncoding& c) {
  switch (c.rendering_intent) {
    case VORN_RENDERING_INTENT_PERCEPTUAL: return "Per";
    case VORN_RENDERING_INTENT_RELATIVE: return "Rel";
    case VORN_RENDERING_INTENT_SATURATION: return "Sat";
    case VORN_RENDERING_INTENT_ABSOLUTE: return "Abs";
  }
  return kInvalid;
}

std::string TransferToken(const VornColorEncoding& c) {
  switch (c.transfer_function) {
    case VORN_TRANSFER_FUNCTION_709: return "709";
    case VORN_TRANSFER_FUNCTION_UNKNOWN: return "TF?";
    case VORN_TRANSFER_FUNCTION_LINEAR: return "Lin";
    case VORN_TRANSFER_FUNCTION_SRGB: return "SRG";
    case VORN_TRANSFER_FUNCTION_PQ: return "PeQ";
    case VORN_TRANSFER_FUNCTION_DCI: return "DCI";
    case VORN_TRANSFER_FUNCTION_HLG: return "HLG";
    case VORN_TRANSFER_FUNCTION_GAMMA: return 'g' + IccFormatNumber(c.gamma);
  }
  return kInvalid;
}
// clang-format on

// The text for an RGB space with a common name is that name alone.
constexpr struct {
  // Compared with the whole joined text, so an entry must follow the token order exactly. The sRGB
  // space with relative intent stays "RGB_D65_SRG_Rel_SRG".
  const char* tokens;
  const char* name;
} kCommonNames[] = {
    {"RGB_D65_SRG_Per_SRG", "sRGB"},
    {"RGB_D65_DCI_Per_SRG", "DisplayP3"},
    {"RGB_D65_202_Rel_HLG", "Rec2100HLG"},
    {"RGB_D65_202_Rel_PeQ", "Rec2100PQ"},
};

}  // namespace

std::string IccDescriptionText(const VornColorEncoding& c) {
  // XYB leaves out white point, primaries and transfer function, giving for example "XYB_Per".
  if (c.color_space == VORN_COLOR_SPACE_XYB) return "XYB_" + IntentToken(c);
  const std::string gamut = c.color_space == VORN_COLOR_SPACE_GRAY
                                ? "Gra_" + WhitePointToken(c)
                                : "RGB_" + WhitePointToken(c) + '_' + PrimariesToken(c);
  const std::string tokens = gamut + '_' + IntentToken(c) + '_' + TransferToken(c);
  for (const auto& common : kCommonNames) {
    if (tokens == common.tokens) return common.name;
  }
  return tokens;
}

}  // namespace vorn
