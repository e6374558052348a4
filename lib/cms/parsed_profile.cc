/*
 * Wraps a Little CMS profile handle and answers questions about it from its header and tags. Open
 * checks the header and then trims the tag set in memory, so the methods that look at curves,
 * matrices or tables see only what should be used. For each direction, IsCurvesAndMatrix tells a
 * caller whether to ask for Curve and Colorants or for Table. What cmsReadTag returns still
 * belongs to the profile, so values are copied out and curves duplicated before they are handed
 * on.
 */
#include "cms/parsed_profile.h"

#define CMS_NO_REGISTER_KEYWORD
#include <lcms2.h>

#include <cmath>
#include <cstring>

namespace vorn {
namespace {

// Older versions of Little CMS have no name for it.
constexpr auto kCicpTag = static_cast<cmsTagSignature>(0x63696370);

// PT_ANY tells Little CMS not to check the colour space, so this one format serves RGB and the
// three-channel spaces that DataSpace calls kOther.
constexpr cmsUInt32Number kAnyThreeFloats =
    FLOAT_SH(1) | COLORSPACE_SH(PT_ANY) | CHANNELS_SH(3) | BYTES_SH(4);

// The lambda drops the result of cmsCloseProfile to fit the deleter's type. A unique_ptr does not
// call its deleter on null, so a failed open can be wrapped first and checked afterwards.
LcmsHandle OwnProfile(cmsHPROFILE profile) {
  return {profile, [](void* handle) { cmsCloseProfile(handle); }};
}

cmsToneCurve* AsCurve(void* handle) { return static_cast<cmsToneCurve*>(handle); }

// A missing tag and an unreadable one both read as null, and so both give nullopt.
std::optional<Vector3> ReadXyzTag(cmsHPROFILE profile, cmsTagSignature tag) {
  const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tag));
  if (xyz == nullptr) return std::nullopt;
  return Vector3{static_cast<float>(xyz->X), static_cast<float>(xyz->Y),
                 static_cast<float>(xyz->Z)};
}

// For the relative intent, Little CMS takes a floating-point table first, then table 1, then table
// 0. We want table 0, then table 1.
void DropUnwantedTables(cmsHPROFILE profile) {
  // Writing null deletes the tag from the open profile and leaves the caller's bytes alone.
  const auto drop = [&](cmsTagSignature tag) {
    if (cmsIsTag(profile, tag)) cmsWriteTag(profile, tag, nullptr);
  };
  // With these gone, a profile that has no other tables counts as curves and a matrix, because
  // IsCurvesAndMatrix looks only at the AToB and BToA tags.
  for (const cmsTagSignature tag :
       {cmsSigDToB0Tag, cmsSigDToB1Tag, cmsSigBToD0Tag, cmsSigBToD1Tag}) {
    drop(tag);
  }
  const auto prefer = [&](cmsTagSignature wanted, cmsTagSignature other) {
    // Of tags that share their data, the later is only a link to the earlier, and would go with it.
    const bool shared = cmsTagLinkedTo(profile, wanted) != 0 &&
                        cmsReadTag(profile, wanted) == cmsReadTag(profile, other);
    // If AToB0 and AToB1 have data of their own, AToB1 goes. If only AToB1 exists it stays, and if
    // both lead to the same data either gives the same result.
    if (cmsIsTag(profile, wanted) && !shared) drop(other);
  };
  prefer(cmsSigAToB0Tag, cmsSigAToB1Tag);
  prefer(cmsSigBToA0Tag, cmsSigBToA1Tag);
}

// A kOther space gets three floats whatever its real channel count, which is why Open compares the
// two.
cmsUInt32Number PixelFormat(IccDataSpace space) {
  if (space == IccDataSpace::kGray) return TYPE_GRAY_FLT;
  return space == IccDataSpace::kCmyk ? TYPE_CMYK_FLT : kAnyThreeFloats;
}

}  // namespace

// Evaluates the magnitude and puts the sign back, so -0.25 gives the negative of what 0.25 gives.
// A sampled curve still clamps, so -4 gives the same as -1.
float ToneCurve::operator()(float value) const {
  const float result = cmsEvalToneCurveFloat(AsCurve(curve_.get()), std::abs(value));
  return value < 0 ? -result : result;
}

std::optional<double> ToneCurve::Exponent() const {
  constexpr double kMaxDeviation = 0.01;
  // Little CMS fits an exponent to points along the curve and returns -1 if their standard
  // deviation exceeds the limit. That is not positive, so it becomes nullopt.
  const double exponent = cmsEstimateGamma(AsCurve(curve_.get()), kMaxDeviation);
  return exponent > 0 ? std::optional(exponent) : std::nullopt;
}

// Little CMS counts pixels in 32 bits. ProfileTransform stays far below that, with at most one
// chunk per call.
void TableTransform::Run(const float* in, float* out, size_t num_pixels) const {
  cmsDoTransform(transform_.get(), in, out, static_cast<cmsUInt32Number>(num_pixels));
}

ValueOrStatus<ParsedProfile> ParsedProfile::Open(ByteSpan bytes) {
  // Keeps the narrowing of the size below exact. Little CMS copies the bytes when it opens them
  // for reading, so `bytes` need not outlive this call even though tags are read later.
  VORN_REQUIRE(bytes.size() <= INT32_MAX);
  ParsedProfile parsed(
      OwnProfile(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()))));
  const cmsHPROFILE profile = parsed.profile_.get();
  // Must come before the header queries, which would follow a null handle.
  VORN_REQUIRE(profile != nullptr);
  // Grey has 1 channel, CMYK 4 and everything else is taken to have 3. A six-colour profile fails
  // here as 6 against 3; otherwise buffers would be laid out wrongly.
  VORN_REQUIRE(cmsChannelsOf(cmsGetColorSpace(profile)) == parsed.NumChannels());
  // A device link can name a device space here, which would leave no route to XYZ.
  VORN_REQUIRE(cmsGetPCS(profile) == cmsSigXYZData || cmsGetPCS(profile) == cmsSigLabData);
  // These describe no pixels, and Little CMS would look for an index in place of samples.
  VORN_REQUIRE(cmsGetDeviceClass(profile) != cmsSigNamedColorClass);
  DropUnwantedTables(profile);
  return parsed;
}

IccDataSpace ParsedProfile::DataSpace() const {
  // A file can hold values that the enumeration cannot.
  const uint32_t space = cmsGetColorSpace(profile_.get());
  if (space == cmsSigRgbData) return IccDataSpace::kRgb;
  if (space == cmsSigGrayData) return IccDataSpace::kGray;
  return space == cmsSigCmykData ? IccDataSpace::kCmyk : IccDataSpace::kOther;
}

// Taken from the pixel format itself, so that the count callers use to lay out buffers cannot
// drift from what Little CMS reads.
size_t ParsedProfile::NumChannels() const { return T_CHANNELS(PixelFormat(DataSpace())); }

// Read raw, because Little CMS 2.14 refuses a correct tag.
std::optional<CicpTag> ParsedProfile::Cicp() const {
  // Four bytes of type signature, four reserved, then the four values at offsets 8 to 11.
  uint8_t raw[12];
  // The call without a buffer returns the tag's size, so a tag of any other length is turned down
  // before `raw` is written. The signature can be compared only after the second call has filled
  // it.
  if (cmsReadRawTag(profile_.get(), kCicpTag, nullptr, 0) != sizeof(raw) ||
      cmsReadRawTag(profile_.get(), kCicpTag, raw, sizeof(raw)) != sizeof(raw) ||
      std::memcmp(raw, "cicp", 4) != 0) {
    return std::nullopt;
  }
  return CicpTag{raw[8], raw[9], raw[10], raw[11]};
}

std::optional<Vector3> ParsedProfile::MediaWhite() const {
  return ReadXyzTag(profile_.get(), cmsSigMediaWhitePointTag);
}

std::optional<Matrix3x3> ParsedProfile::ChromaticAdaptation() const {
  const auto* values =
      static_cast<const double*>(cmsReadTag(profile_.get(), cmsSigChromaticAdaptationTag));
  if (values == nullptr) return std::nullopt;
  Matrix3x3 matrix;
  // The values come row by row: index 5 lands in row 1, column 2.
  for (size_t i = 0; i < 9; ++i) matrix[i / 3][i % 3] = static_cast<float>(values[i]);
  return matrix;
}

std::optional<Matrix3x3> ParsedProfile::Colorants() const {
  constexpr cmsTagSignature kTags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                        cmsSigBlueColorantTag};
  Matrix3x3 matrix;
  for (size_t column = 0; column < 3; ++column) {
    const std::optional<Vector3> xyz = ReadXyzTag(profile_.get(), kTags[column]);
    if (!xyz) return std::nullopt;
    // Each colorant is a column, so multiplying by linear {1, 0, 0} yields the XYZ of red.
    for (size_t row = 0; row < 3; ++row) matrix[row][column] = (*xyz)[row];
  }
  return matrix;
}

// `channel` is ignored for grey and must be below 3 otherwise. IsCurvesAndMatrix is false for
// CMYK, so ReadSide never asks for a fourth curve.
std::optional<ToneCurve> ParsedProfile::Curve(size_t channel, IccDirection direction) const {
  constexpr cmsTagSignature kTags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  const cmsTagSignature tag =
      DataSpace() == IccDataSpace::kGray ? cmsSigGrayTRCTag : kTags[channel];
  const cmsToneCurve* stored = AsCurve(cmsReadTag(profile_.get(), tag));
  if (stored == nullptr) return std::nullopt;
  // The stored curve dies with the profile, so it is duplicated. A reversed curve is a new object
  // already.
  cmsToneCurve* curve =
      direction == IccDirection::kToXyz ? cmsDupToneCurve(stored) : cmsReverseToneCurve(stored);
  if (curve == nullptr) return std::nullopt;
  return ToneCurve({curve, [](void* handle) { cmsFreeToneCurve(AsCurve(handle)); }});
}

// The directions are judged apart: an RGB profile with only a BToA0 table uses curves to XYZ and
// the table from it. True does not promise that the curves or colorants exist; their own readers
// report that.
bool ParsedProfile::IsCurvesAndMatrix(IccDirection direction) const {
  const auto has = [&](cmsTagSignature tag) { return cmsIsTag(profile_.get(), tag) != 0; };
  const bool has_table = direction == IccDirection::kToXyz
                             ? has(cmsSigAToB0Tag) || has(cmsSigAToB1Tag)
                             : has(cmsSigBToA0Tag) || has(cmsSigBToA1Tag);
  if (has_table) return false;
  // The curve of a grey profile with a Lab connection space gives lightness, not luminance.
  return DataSpace() == IccDataSpace::kRgb ||
         (DataSpace() == IccDataSpace::kGray && cmsGetPCS(profile_.get()) == cmsSigXYZData);
}

ValueOrStatus<TableTransform> ParsedProfile::Table(IccDirection direction) const {
  // Without its cache a transform can be shared between threads.
  constexpr cmsUInt32Number kFlags = cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE;
  // Needed only while the transform is built, since a finished transform does not refer to its
  // profiles. For the same reason the result can outlive this ParsedProfile.
  const LcmsHandle xyz = OwnProfile(cmsCreateXYZProfile());
  VORN_REQUIRE(xyz != nullptr);
  const cmsUInt32Number format = PixelFormat(DataSpace());
  const cmsHTRANSFORM transform =
      direction == IccDirection::kToXyz
          ? cmsCreateTransform(profile_.get(), format, xyz.get(), TYPE_XYZ_FLT,
                               INTENT_RELATIVE_COLORIMETRIC, kFlags)
          : cmsCreateTransform(xyz.get(), TYPE_XYZ_FLT, profile_.get(), format,
                               INTENT_RELATIVE_COLORIMETRIC, kFlags);
  VORN_REQUIRE(transform != nullptr);
  return TableTransform({transform, cmsDeleteTransform});
}

}  // namespace vorn
