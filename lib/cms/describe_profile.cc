/*
 * Derives a ColorEncoding from the bytes of an ICC profile. An RGB profile whose CICP tag the
 * fields can express is settled by that tag; otherwise the white point and primaries are measured,
 * and the transfer function is found by trial. A trial builds a new profile from the encoding and
 * compares the XYZ that both profiles give the same probe pixels. The order matters: the white
 * point may be needed to measure the primaries, and a trial needs both in place. A curve that
 * nothing matches becomes unknown, while an unusable white point fails the call.
 */
#include "cms/describe_profile.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "cms/parsed_profile.h"
#include "cms/profile_transform.h"
#include "vorn/base/byte_order.h"
#include "vorn/headers/icc_profile.h"

namespace vorn {
namespace {

// Of an XYZ coordinate. The common sRGB profiles are within 0.0006 of ours; gamma 2.2 is 0.0085
// off.
constexpr float kMatchTolerance = 0.002f;

// Some writers store the intent in the wrong byte order.
ValueOrStatus<RenderingIntent> ReadIntent(ByteSpan icc) {
  // The smaller reading is the plausible one: the bytes 0, 0, 0, 1 read as 1 or as 16777216, and 1
  // is kept in either order. DescribeProfile checks the header size before this access.
  const uint8_t* field = icc.data() + kIccRenderingIntentOffset;
  const auto intent = static_cast<RenderingIntent>(
      std::min(LoadBigEndian<uint32_t>(field), LoadLittleEndian<uint32_t>(field)));
  VORN_REQUIRE(IsValid(intent));
  return intent;
}

// Returns false, with nothing changed, when the tag is not one that the fields can express.
bool DescribeFromCicp(const CicpTag& tag, ColorEncoding& encoding) {
  const auto transfer = static_cast<TransferFunction>(tag.transfer);
  // Matrix 0 means that the samples are RGB and not a luma-chroma form. Every check comes before
  // the first write, which keeps the encoding intact on a false return.
  if (tag.matrix != 0 || tag.full_range != 1) return false;
  if (!IsValid(transfer) || transfer == TransferFunction::kUnknown) return false;
  for (const CicpGamut& gamut : kCicpGamuts) {
    if (gamut.code != tag.primaries) continue;
    encoding.white_point = static_cast<WhitePoint>(gamut.white_point);
    encoding.primaries = static_cast<Primaries>(gamut.primaries);
    encoding.SetTransferFunction(transfer);
    return true;
  }
  return false;
}

ColorSpace ColorSpaceOf(IccDataSpace space) {
  if (space == IccDataSpace::kGray) return ColorSpace::kGray;
  // CMYK also ends up as kRgb; the separate `cmyk` flag tells the two apart.
  return space == IccDataSpace::kOther ? ColorSpace::kUnknown : ColorSpace::kRgb;
}

// NaN or infinite for black, which the encoding's setters refuse.
Chromaticity ChromaticityOf(const Vector3& xyz) {
  // For the white 0.9642, 1, 0.8249 the sum is 2.7891, which gives x = 0.3457 and y = 0.3585.
  const float sum = xyz[0] + xyz[1] + xyz[2];
  return {xyz[0] / sum, xyz[1] / sum};
}

ValueOrStatus<Chromaticity> MeasureWhite(const ParsedProfile& profile) {
  const std::optional<Vector3> white = profile.MediaWhite();
  VORN_REQUIRE(white.has_value());
  const std::optional<Matrix3x3> to_d50 = profile.ChromaticAdaptation();
  if (!to_d50) return ChromaticityOf(*white);
  // With an adaptation matrix in the profile, the stored white is relative to D50, and the inverse
  // brings back the original one. A matrix without an inverse fails the description.
  VORN_TRY_ASSIGN(const Matrix3x3 from_d50, InvertMatrix3x3(*to_d50));
  return ChromaticityOf(MultiplyMatrixByVector(from_d50, *white));
}

ValueOrStatus<Matrix3x3> AdaptationFromD50(const ParsedProfile& profile, Chromaticity white) {
  // The profile's own matrix takes precedence, so that primaries and white point are undone alike.
  // Without one, a Bradford adaptation from D50 to the measured white stands in.
  if (const std::optional<Matrix3x3> to_d50 = profile.ChromaticAdaptation()) {
    return InvertMatrix3x3(*to_d50);
  }
  VORN_TRY_ASSIGN(const Vector3 white_xyz, WhiteToXyz(white));
  return BradfordAdaptation(kPcsWhite, white_xyz);
}

Status DetectPrimariesFromProfile(const ParsedProfile& profile, const ProfileTransform& to_xyz,
                                  Chromaticity white, ColorEncoding& encoding) {
  VORN_TRY_ASSIGN(const Matrix3x3 from_d50, AdaptationFromD50(profile, white));
  const auto measure = [&](size_t channel) {
    // The fourth sample, for CMYK, is no black ink.
    float pixel[4] = {0, 0, 0, 1};
    // One channel at full and the other colour channels at 0 make the profile itself show that
    // primary, as XYZ relative to D50.
    pixel[channel] = 1;
    Vector3 xyz;
    to_xyz.Run(pixel, xyz.data(), 1);
    return ChromaticityOf(MultiplyMatrixByVector(from_d50, xyz));
  };
  return encoding.SetPrimariesXy({measure(0), measure(1), measure(2)});
}

// A ramp of grey and, for three channels, one of each channel and a coarse grid.
std::vector<float> MakeProbePixels(size_t num_channels) {
  constexpr int kRampSteps = 32;
  constexpr int kGrid = 5;
  std::vector<float> pixels;
  for (int step = 0; step <= kRampSteps; ++step) {
    const float v = static_cast<float>(step) / kRampSteps;
    pixels.insert(pixels.end(), num_channels, v);
    if (num_channels == 3) pixels.insert(pixels.end(), {v, 0, 0, 0, v, 0, 0, 0, v});
  }
  if (num_channels != 3) return pixels;
  // The index is read as three base-5 digits, the first channel's being the highest: 38 is 1, 2,
  // 3, so the pixel is 0.25, 0.5, 0.75. With the 33 ramp steps of four pixels each, RGB gets 132 +
  // 125 = 257 probes; grey gets 33.
  const auto level = [](int step) { return static_cast<float>(step % kGrid) / (kGrid - 1); };
  for (int i = 0; i < kGrid * kGrid * kGrid; ++i) {
    pixels.insert(pixels.end(), {level(i / (kGrid * kGrid)), level(i / kGrid), level(i)});
  }
  return pixels;
}

// The XYZ that a grey or RGB profile gives the probe pixels.
std::vector<float> MeasureResponse(const ProfileTransform& to_xyz, size_t num_channels) {
  const std::vector<float> pixels = MakeProbePixels(num_channels);
  std::vector<float> response(pixels.size() / num_channels * 3);
  to_xyz.Run(pixels.data(), response.data(), response.size() / 3);
  return response;
}

// Goes through a complete ICC profile, so the candidate is measured by the same code as the given
// profile. An encoding that cannot be written as a profile returns an error, which counts as no
// match.
ValueOrStatus<std::vector<float>> MeasureResponse(const ColorEncoding& encoding) {
  VORN_TRY_ASSIGN(const std::vector<uint8_t> icc, CreateIccProfile(encoding.ToPublic()));
  VORN_TRY_ASSIGN(const ParsedProfile profile, ParsedProfile::Open({icc.data(), icc.size()}));
  VORN_TRY_ASSIGN(const ProfileTransform to_xyz, ProfileTransform::CreateToXyz(profile));
  return MeasureResponse(to_xyz, profile.NumChannels());
}

bool EncodingMatchesProfile(const std::vector<float>& response, const ColorEncoding& encoding) {
  const ValueOrStatus<std::vector<float>> rebuilt = MeasureResponse(encoding);
  // Passing both ends makes responses of different lengths unequal instead of reading past the
  // shorter one. A NaN fails the comparison too.
  return rebuilt.ok() && std::equal(response.begin(), response.end(), rebuilt.value().begin(),
                                    rebuilt.value().end(), [](float a, float b) {
                                      return std::abs(a - b) <= kMatchTolerance;
                                    });
}

// The encoding gamma, if all the profile's curves are the same pure power curve.
std::optional<double> CommonGamma(const ParsedProfile& profile) {
  constexpr double kMaxSpread = 1e-4;
  // Room for three channels, so callers must keep CMYK out, as DetectTransferFunction does.
  double gammas[3];
  for (size_t c = 0; c < profile.NumChannels(); ++c) {
    const std::optional<ToneCurve> curve = profile.Curve(c, IccDirection::kToXyz);
    const std::optional<double> exponent = curve ? curve->Exponent() : std::nullopt;
    if (!exponent) return std::nullopt;
    // The curve leads to linear light and the encoding wants the opposite direction: an exponent
    // of 2.2 becomes about 0.4545.
    gammas[c] = 1 / *exponent;
    if (c > 0 && std::abs(gammas[c] - gammas[c - 1]) >= kMaxSpread) return std::nullopt;
  }
  return gammas[0];
}

// Tries curves until the profile made from the encoding behaves like the given one.
void DetectTransferFunction(const ParsedProfile& profile, const ProfileTransform& to_xyz,
                            ColorEncoding& encoding) {
  if (profile.DataSpace() == IccDataSpace::kRgb || profile.DataSpace() == IccDataSpace::kGray) {
    const std::vector<float> response = MeasureResponse(to_xyz, profile.NumChannels());
    const std::optional<double> gamma = CommonGamma(profile);
    // A pure power curve is tried first, but still has to pass the comparison. If it fails, the
    // candidates below overwrite it, and the first one within tolerance wins.
    if (gamma && encoding.SetTransferFromGamma(*gamma).ok() &&
        EncodingMatchesProfile(response, encoding)) {
      return;
    }
    for (const TransferFunction candidate : kKnownTransferFunctions) {
      encoding.SetTransferFunction(candidate);
      if (EncodingMatchesProfile(response, encoding)) return;
    }
  }
  // Also clears the last candidate that was tried and did not match. Data spaces other than RGB
  // and grey come straight here.
  encoding.SetTransferFunction(TransferFunction::kUnknown);
}

}  // namespace

ValueOrStatus<ColorEncoding> DescribeProfile(ByteSpan icc) {
  VORN_REQUIRE(icc.size() >= kIccHeaderSize);
  VORN_TRY_ASSIGN(const ParsedProfile profile, ParsedProfile::Open(icc));
  VORN_TRY_ASSIGN(const ProfileTransform to_xyz, ProfileTransform::CreateToXyz(profile));

  // The sRGB start supplies the fields that the CICP path leaves alone, such as the colour space.
  ColorEncoding encoding = SrgbColorEncoding();
  VORN_TRY_ASSIGN(encoding.rendering_intent, ReadIntent(icc));
  if (profile.DataSpace() == IccDataSpace::kRgb) {
    const std::optional<CicpTag> cicp = profile.Cicp();
    if (cicp && DescribeFromCicp(*cicp, encoding)) return encoding;
  }

  encoding.color_space = ColorSpaceOf(profile.DataSpace());
  encoding.cmyk = profile.DataSpace() == IccDataSpace::kCmyk;
  VORN_TRY_ASSIGN(const Chromaticity white, MeasureWhite(profile));
  VORN_TRY(encoding.SetWhitePointXy(white));
  if (encoding.HasPrimaries()) {
    VORN_TRY(DetectPrimariesFromProfile(profile, to_xyz, white, encoding));
  }
  DetectTransferFunction(profile, to_xyz, encoding);
  return encoding;
}

}  // namespace vorn
