// Generates the ICC profile (version 4.4) of a colour description.

#pragma once

#include <vorn/color_encoding.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/base/status.h"
#include "vorn/headers/color_matrices.h"

namespace vorn {

inline constexpr size_t kIccHeaderSize = 128;
inline constexpr size_t kIccRenderingIntentOffset = 64;

// The colour primaries of ITU-T H.273, as a 'cicp' tag holds them, that our enumerators can name.
struct CicpGamut {
  uint8_t code;
  VornWhitePoint white_point;
  VornPrimaries primaries;
};
inline constexpr CicpGamut kCicpGamuts[] = {
    {1, VORN_WHITE_POINT_D65, VORN_PRIMARIES_SRGB},
    {9, VORN_WHITE_POINT_D65, VORN_PRIMARIES_2100},
    {11, VORN_WHITE_POINT_DCI, VORN_PRIMARIES_P3},
    {12, VORN_WHITE_POINT_D65, VORN_PRIMARIES_P3},
};

inline Chromaticity WhitePointOf(const VornColorEncoding& c) {
  return {c.white_point_xy[0], c.white_point_xy[1]};
}

inline PrimariesChromaticities PrimariesOf(const VornColorEncoding& c) {
  const auto xy = [](const double(&pair)[2]) { return Chromaticity{pair[0], pair[1]}; };
  return {xy(c.primaries_red_xy), xy(c.primaries_green_xy), xy(c.primaries_blue_xy)};
}

// Equal descriptions give equal bytes, a few thousand at most. `description` must be complete, as
// ColorEncoding::ToPublic makes it. Fails for an unknown colour space or curve, for XYB with an
// intent other than perceptual, and for degenerate chromaticities.
ValueOrStatus<std::vector<uint8_t>> CreateIccProfile(const VornColorEncoding& description);

}  // namespace vorn
