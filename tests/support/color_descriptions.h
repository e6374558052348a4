// Short ways to name a colour encoding in a table of cases.

#pragma once

#include <vorn/color_encoding.h>

#include "support/expect_status.h"
#include "vorn/headers/color_encoding.h"

namespace vorn::test {

// Works on a copy, so the caller's encoding stays as it was. The helpers below call this last, so
// that the profile is built from the fields as they finally stand.
inline ColorEncoding WithIcc(ColorEncoding encoding) {
  EXPECT_OK(encoding.BuildIcc());
  return encoding;
}

inline ColorEncoding Rgb(Primaries primaries, TransferFunction transfer,
                         WhitePoint white = WhitePoint::kD65) {
  ColorEncoding encoding;
  encoding.primaries = primaries;
  encoding.white_point = white;
  encoding.SetTransferFunction(transfer);
  return WithIcc(encoding);
}

inline ColorEncoding Gray(TransferFunction transfer) {
  ColorEncoding encoding = SrgbColorEncoding(/*is_gray=*/true);
  encoding.SetTransferFunction(transfer);
  return WithIcc(encoding);
}

inline ColorEncoding WithGamma(ColorEncoding encoding, double gamma) {
  EXPECT_OK(encoding.SetTransferFromGamma(gamma));
  return WithIcc(encoding);
}

inline ColorEncoding WithIntent(ColorEncoding encoding, RenderingIntent intent) {
  encoding.rendering_intent = intent;
  // A profile that came along with the copy was built before the intent changed, so it is built
  // anew.
  return WithIcc(encoding);
}

inline ColorEncoding WithGamut(ColorEncoding encoding, Chromaticity white,
                               const PrimariesChromaticities& primaries) {
  EXPECT_OK(encoding.SetWhitePointXy(white));
  EXPECT_OK(encoding.SetPrimariesXy(primaries));
  return WithIcc(encoding);
}

// WithGamma builds the profile after setting the transfer function, so colour space and intent
// have to be in place before that call.
inline ColorEncoding Xyb() {
  ColorEncoding encoding;
  encoding.color_space = ColorSpace::kXyb;
  encoding.rendering_intent = RenderingIntent::kPerceptual;
  return WithGamma(encoding, 1.0 / 3);
}

}  // namespace vorn::test
