/*
 * Converts a colour encoding between its stored fields, the public struct and an ICC profile.
 * AcceptVisitor serves both reading and writing: it either leaves the description to a profile or
 * visits white point, primaries, curve and intent, and then generates a profile from them. The
 * coordinate and exponent setters prefer a named value and otherwise store a scaled integer.
 * Descriptions from outside enter through SetFromPublic, which DescribeIcc calls with what the CMS
 * found before it attaches the profile itself. The comparisons use the fields first and fall back
 * on the profile bytes where the fields do not suffice.
 */
#include "vorn/headers/color_encoding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "vorn/headers/icc_profile.h"

namespace vorn {
namespace {

// How near a value must be to a named one to be taken for it.
constexpr double kSnapDistance = 0.001;

// A coordinate of 0.3127 is stored as 312700.
constexpr double kChromaticityScale = 1e6;

// The smallest exponent that SetTransferFromGamma takes, 2^-13, is 1220.7 in units of kGammaScale
// and rounds to this, so what it stores also passes the check in VisitTransfer.
constexpr uint32_t kMinGamma = 1221;
// Integer division makes this 3333333.
constexpr uint32_t kXybGamma = ColorEncoding::kGammaScale / 3;

constexpr struct {
  WhitePoint name;
  Chromaticity xy;
} kNamedWhitePoints[] = {
    {WhitePoint::kD65, {0.3127, 0.329}},
    {WhitePoint::kE, {1.0 / 3, 1.0 / 3}},
    {WhitePoint::kDci, {0.314, 0.351}},
};

// These round values serve to recognise primaries. PrimariesXy returns them too, except for sRGB.
constexpr struct {
  Primaries name;
  PrimariesChromaticities xy;
} kNamedPrimaries[] = {
    {Primaries::kSrgb, {{0.64, 0.33}, {0.3, 0.6}, {0.15, 0.06}}},
    {Primaries::kBt2100, {{0.708, 0.292}, {0.17, 0.797}, {0.131, 0.046}}},
    {Primaries::kP3, {{0.68, 0.32}, {0.265, 0.69}, {0.15, 0.06}}},
};

// ISO/IEC 18181-1 defines the sRGB primaries with these digits, not the round ones above.
constexpr PrimariesChromaticities kSrgbPrimaries = {
    {0.639998686, 0.330010138}, {0.300003784, 0.600003357}, {0.150002046, 0.059997204}};

bool IsNear(double a, double b) { return std::abs(a - b) <= kSnapDistance; }
bool IsNear(Chromaticity a, Chromaticity b) { return IsNear(a.x, b.x) && IsNear(a.y, b.y); }

Chromaticity ToXy(CustomChromaticity stored) {
  return {stored.x * (1 / kChromaticityScale), stored.y * (1 / kChromaticityScale)};
}

ValueOrStatus<int32_t> ToMillionths(double coordinate) {
  constexpr long kLimit = 1 << 21;
  // Bounding the value first keeps lround within the range of a long. A NaN fails the comparison
  // with 4, and a coordinate of exactly 0 is refused.
  VORN_REQUIRE(coordinate != 0 && std::abs(coordinate) < 4);
  const long millionths = std::lround(static_cast<float>(coordinate * kChromaticityScale));
  // The range is -2097152 to 2097151, so a coordinate of 2.1 passes the check above but is refused
  // here.
  VORN_REQUIRE(millionths >= -kLimit && millionths < kLimit);
  return static_cast<int32_t>(millionths);
}

Status SetChromaticityXy(Chromaticity xy, CustomChromaticity* stored) {
  VORN_TRY_ASSIGN(stored->x, ToMillionths(xy.x));
  VORN_TRY_ASSIGN(stored->y, ToMillionths(xy.y));
  return Status::Ok();
}

void ToPublicXy(Chromaticity xy, double (&out)[2]) {
  out[0] = xy.x;
  out[1] = xy.y;
}

Status VisitChromaticity(FieldVisitor& visitor, CustomChromaticity* xy) {
  // The four ranges join without a gap and cover 0 to 4194303. That is 2^22 codes, as many as
  // there are values in the signed range that ToMillionths accepts.
  constexpr U32Coding kCoordinate(Bits(19), BitsOffset(19, 524288), BitsOffset(20, 1048576),
                                  BitsOffset(21, 2097152));
  VORN_TRY(visitor.VisitS32(kCoordinate, 0, &xy->x));
  return visitor.VisitS32(kCoordinate, 0, &xy->y);
}

Status VisitGamut(FieldVisitor& visitor, ColorEncoding& c) {
  // XYB implies its white point, so no bits are spent on it and the field is set here instead.
  if (c.color_space == ColorSpace::kXyb) {
    c.white_point = WhitePoint::kD65;
  } else {
    VORN_TRY(visitor.VisitEnum(WhitePoint::kD65, &c.white_point));
  }
  if (visitor.When(c.white_point == WhitePoint::kCustom)) {
    VORN_TRY(VisitChromaticity(visitor, &c.white));
  }
  if (visitor.SkipUnless(c.HasPrimaries())) return Status::Ok();
  VORN_TRY(visitor.VisitEnum(Primaries::kSrgb, &c.primaries));
  if (visitor.When(c.primaries == Primaries::kCustom)) {
    for (CustomChromaticity* xy : {&c.red, &c.green, &c.blue}) {
      VORN_TRY(VisitChromaticity(visitor, xy));
    }
  }
  return Status::Ok();
}

Status VisitTransfer(FieldVisitor& visitor, ColorEncoding& c) {
  // The curve of XYB is implied as well: a gamma of one third, which takes no bits.
  if (c.color_space == ColorSpace::kXyb) {
    c.have_gamma = true;
    c.gamma = kXybGamma;
  } else {
    VORN_TRY(visitor.VisitBool(false, &c.have_gamma));
    if (c.have_gamma) VORN_TRY(visitor.VisitBits(24, ColorEncoding::kGammaScale, &c.gamma));
  }
  if (c.have_gamma) {
    // 24 bits can hold up to 16777215, which is more than kGammaScale, so the range needs a check.
    // The upper limit stands for an exponent of 1.
    VORN_REQUIRE(c.gamma >= kMinGamma && c.gamma <= ColorEncoding::kGammaScale);
    c.transfer_function = TransferFunction::kUnknown;
    return Status::Ok();
  }
  // Without a gamma the number means nothing, and zero replaces what an earlier use of the object
  // may have left.
  c.gamma = 0;
  return visitor.VisitEnum(TransferFunction::kSrgb, &c.transfer_function);
}

// Whether the fields alone say what the samples mean.
bool IsFullyDescribed(const ColorEncoding& c) {
  // An encoding with a gamma passes the last test although its transfer_function is kUnknown,
  // because HasTransfer is false whenever there is a gamma.
  return c.has_fields && !c.cmyk && c.color_space != ColorSpace::kUnknown &&
         !c.HasTransfer(TransferFunction::kUnknown);
}

// The colour form, then the grey one.
std::array<ColorEncoding, 2> MakeStandardEncodingPair(TransferFunction transfer_function) {
  std::array<ColorEncoding, 2> pair;
  pair[1].color_space = ColorSpace::kGray;
  for (ColorEncoding& encoding : pair) {
    encoding.SetTransferFunction(transfer_function);
    [[maybe_unused]] const Status status = encoding.BuildIcc();
    VORN_ASSERT(status.ok());
  }
  return pair;
}

}  // namespace

// The enumerators run from 0 without gaps and the type is unsigned, so one comparison is enough.
// The enums with gaps are checked value by value below.
bool IsValid(ColorSpace value) { return value <= ColorSpace::kUnknown; }

bool IsValid(WhitePoint value) {
  return value == WhitePoint::kD65 || value == WhitePoint::kCustom || value == WhitePoint::kE ||
         value == WhitePoint::kDci;
}

bool IsValid(Primaries value) {
  return value == Primaries::kSrgb || value == Primaries::kCustom || value == Primaries::kBt2100 ||
         value == Primaries::kP3;
}

// kUnknown is accepted here although kKnownTransferFunctions leaves it out, so SetFromPublic can
// take a description whose curve is unknown.
bool IsValid(TransferFunction value) {
  return value == TransferFunction::kUnknown ||
         std::find(kKnownTransferFunctions.begin(), kKnownTransferFunctions.end(), value) !=
             kKnownTransferFunctions.end();
}

bool IsValid(RenderingIntent value) { return value <= RenderingIntent::kAbsolute; }

Status ColorEncoding::AcceptVisitor(FieldVisitor& visitor) {
  if (visitor.VisitAllDefaultFlag(*this, &all_default)) return Status::Ok();
  VORN_TRY(visitor.VisitBool(false, &want_icc));
  VORN_TRY(visitor.VisitEnum(ColorSpace::kRgb, &color_space));
  if (want_icc) {
    // The profile follows the headers in the stream.
    if (visitor.IsReader()) SetRawIcc(IccBytes());
    // A writer must already hold the profile it announces, while a reader has just emptied its
    // own.
    VORN_REQUIRE(visitor.IsReader() || !icc.empty());
    return Status::Ok();
  }

  // Neither flag is in the stream. An object that described a profile before would otherwise keep
  // has_fields false or cmyk true beside its new fields.
  if (visitor.OverwritesFields()) {
    has_fields = true;
    cmyk = false;
  }
  VORN_TRY(VisitGamut(visitor, *this));
  VORN_TRY(VisitTransfer(visitor, *this));
  VORN_TRY(visitor.VisitEnum(RenderingIntent::kRelative, &rendering_intent));
  // This also refuses an unknown colour space or curve.
  return BuildIcc();
}

Chromaticity ColorEncoding::WhitePointXy() const {
  if (!has_fields) return {};
  for (const auto& named : kNamedWhitePoints) {
    if (white_point == named.name) return named.xy;
  }
  return ToXy(white);
}

ValueOrStatus<PrimariesChromaticities> ColorEncoding::PrimariesXy() const {
  VORN_REQUIRE(has_fields && HasPrimaries());
  // Must come before the loop, whose table also has an sRGB entry but with the round digits, such
  // as 0.64 in place of 0.639998686.
  if (primaries == Primaries::kSrgb) return kSrgbPrimaries;
  for (const auto& named : kNamedPrimaries) {
    if (primaries == named.name) return named.xy;
  }
  return PrimariesChromaticities{ToXy(red), ToXy(green), ToXy(blue)};
}

Status ColorEncoding::SetWhitePointXy(Chromaticity xy) {
  VORN_REQUIRE(has_fields);
  // Each coordinate may differ by up to kSnapDistance, so (0.3128, 0.3291) becomes kD65. `white`
  // then keeps its old value, which is ignored unless the white point is kCustom.
  for (const auto& named : kNamedWhitePoints) {
    if (IsNear(xy, named.xy)) {
      white_point = named.name;
      return Status::Ok();
    }
  }
  white_point = WhitePoint::kCustom;
  return SetChromaticityXy(xy, &white);
}

Status ColorEncoding::SetPrimariesXy(const PrimariesChromaticities& xy) {
  VORN_REQUIRE(has_fields && HasPrimaries());
  // All six coordinates must be near the same entry. If one is off, all three primaries are stored
  // as custom values.
  for (const auto& named : kNamedPrimaries) {
    if (IsNear(xy.red, named.xy.red) && IsNear(xy.green, named.xy.green) &&
        IsNear(xy.blue, named.xy.blue)) {
      primaries = named.name;
      return Status::Ok();
    }
  }
  primaries = Primaries::kCustom;
  VORN_TRY(SetChromaticityXy(xy.red, &red));
  VORN_TRY(SetChromaticityXy(xy.green, &green));
  return SetChromaticityXy(xy.blue, &blue);
}

Status ColorEncoding::SetTransferFromGamma(double exponent) {
  // A NaN fails both comparisons and is refused.
  VORN_REQUIRE(exponent >= 0x1p-13 && exponent <= 1);
  // An exponent of 0.9995 becomes the linear curve and 0.385 the DCI one, as 1 / 2.6 is about
  // 0.3846. An exponent of 0.45455 is near neither and is stored as 4545500.
  if (IsNear(exponent, 1)) {
    SetTransferFunction(TransferFunction::kLinear);
  } else if (IsNear(exponent, 1 / 2.6)) {
    SetTransferFunction(TransferFunction::kDci);
  } else {
    transfer_function = TransferFunction::kUnknown;
    have_gamma = true;
    gamma = static_cast<uint32_t>(std::lround(static_cast<float>(exponent * kGammaScale)));
  }
  return Status::Ok();
}

void ColorEncoding::SetTransferFunction(TransferFunction function) {
  transfer_function = function;
  // A gamma takes precedence over transfer_function, so it must be cleared for the new curve to
  // count.
  have_gamma = false;
  gamma = 0;
}

VornColorEncoding ColorEncoding::ToPublic() const {
  VornColorEncoding out = {};
  if (!has_fields) {
    out.color_space = VORN_COLOR_SPACE_UNKNOWN;
    out.white_point = VORN_WHITE_POINT_CUSTOM;
    out.primaries = VORN_PRIMARIES_CUSTOM;
    out.transfer_function = VORN_TRANSFER_FUNCTION_UNKNOWN;
    return out;
  }
  // The casts here and below rely on the internal enumerators having the same numbers as the
  // public ones.
  out.color_space = static_cast<VornColorSpace>(color_space);
  out.white_point = static_cast<VornWhitePoint>(white_point);
  ToPublicXy(WhitePointXy(), out.white_point_xy);
  if (HasPrimaries()) {
    // This cannot fail, because has_fields and HasPrimaries, its two conditions, have been checked
    // by now.
    const PrimariesChromaticities xy = PrimariesXy().value();
    out.primaries = static_cast<VornPrimaries>(primaries);
    ToPublicXy(xy.red, out.primaries_red_xy);
    ToPublicXy(xy.green, out.primaries_green_xy);
    ToPublicXy(xy.blue, out.primaries_blue_xy);
  }
  out.transfer_function = have_gamma ? VORN_TRANSFER_FUNCTION_GAMMA
                                     : static_cast<VornTransferFunction>(transfer_function);
  out.gamma = have_gamma ? Gamma() : 0;
  out.rendering_intent = static_cast<VornRenderingIntent>(rendering_intent);
  return out;
}

Status ColorEncoding::SetFromPublic(const VornColorEncoding& description) {
  // The setters change fields before they can fail, so the work is done on a copy that replaces
  // this encoding only at the end. want_icc and cmyk carry over unchanged.
  ColorEncoding c = *this;
  c.has_fields = true;
  c.icc = IccBytes();
  c.color_space = static_cast<ColorSpace>(description.color_space);
  c.white_point = static_cast<WhitePoint>(description.white_point);
  c.rendering_intent = static_cast<RenderingIntent>(description.rendering_intent);
  // The casts above accept any number, so this check must precede every use of the values.
  VORN_REQUIRE(IsValid(c.color_space) && IsValid(c.white_point) && IsValid(c.rendering_intent));
  if (c.white_point == WhitePoint::kCustom) {
    VORN_TRY(c.SetWhitePointXy(WhitePointOf(description)));
  }

  if (c.HasPrimaries()) {
    c.primaries = static_cast<Primaries>(description.primaries);
    VORN_REQUIRE(IsValid(c.primaries));
    // Only custom coordinates are read from the description. They may still be near a named set,
    // in which case SetPrimariesXy replaces kCustom by that name.
    if (c.primaries == Primaries::kCustom) {
      VORN_TRY(c.SetPrimariesXy(PrimariesOf(description)));
    }
  }

  // Handled apart from the cast, since TransferFunction has no enumerator for a gamma.
  if (description.transfer_function == VORN_TRANSFER_FUNCTION_GAMMA) {
    VORN_TRY(c.SetTransferFromGamma(description.gamma));
  } else {
    c.SetTransferFunction(static_cast<TransferFunction>(description.transfer_function));
    VORN_REQUIRE(IsValid(c.transfer_function));
  }
  *this = std::move(c);
  return Status::Ok();
}

Status ColorEncoding::BuildIcc() {
  // Emptied first, so that a failure cannot leave a profile that belongs to earlier fields.
  icc = IccBytes();
  VORN_TRY_ASSIGN(std::vector<uint8_t> profile, CreateIccProfile(ToPublic()));
  icc = IccBytes::Take(std::move(profile));
  return Status::Ok();
}

ValueOrStatus<ColorEncoding> ColorEncoding::LinearTwin() const {
  ColorEncoding twin = *this;
  twin.want_icc = false;
  // The generated profile has no black channel, so NumChannels must no longer return 4.
  twin.cmyk = false;
  twin.SetTransferFunction(TransferFunction::kLinear);
  // Fails for an encoding without fields, because ToPublic then reports an unknown colour space.
  VORN_TRY(twin.BuildIcc());
  return twin;
}

void ColorEncoding::SetRawIcc(IccBytes bytes) {
  want_icc = true;
  has_fields = false;
  cmyk = false;
  // Fixed values make the fields of any two such encodings compare equal when their colour spaces
  // match, so that IsSameEncoding goes on to compare the profiles.
  white_point = WhitePoint::kD65;
  primaries = Primaries::kSrgb;
  SetTransferFunction(TransferFunction::kUnknown);
  icc = std::move(bytes);
}

Status ColorEncoding::DescribeIcc(IccBytes bytes, const VornCmsInterface& cms) {
  VORN_REQUIRE(!bytes.empty());
  VornColorEncoding description = {};
  VORN_BOOL is_cmyk = VORN_FALSE;
  VORN_REQUIRE(cms.color_from_icc(cms.color_from_icc_data, bytes.data(), bytes.size(), &description,
                                  &is_cmyk) != VORN_FALSE);
  // Has to come before the two assignments below, since it empties `icc` and leaves cmyk as it
  // was. It is also the last step that can fail.
  VORN_TRY(SetFromPublic(description));
  cmyk = is_cmyk != VORN_FALSE;
  icc = std::move(bytes);
  return Status::Ok();
}

Status ColorEncoding::SetIccProfile(IccBytes bytes, const VornCmsInterface* cms) {
  VORN_REQUIRE(cms != nullptr && !bytes.empty());
  const Status status = DescribeIcc(std::move(bytes), *cms);
  // After a failed description the old fields are still there, and the encoding goes back to being
  // written from them.
  want_icc = status.ok();
  return status;
}

void ColorEncoding::DropIccWhenDescribable(const VornCmsInterface& cms) {
  // The attempts are made on a copy, so this encoding keeps its fields and profile and changes at
  // most want_icc.
  ColorEncoding described = *this;
  if (has_fields && described.DescribeIcc(icc, cms).ok() && !described.cmyk &&
      described.BuildIcc().ok()) {
    want_icc = false;
  }
}

bool ColorEncoding::IsSameColorSpace(const ColorEncoding& other) const {
  if (has_fields != other.has_fields || color_space != other.color_space) return false;
  if (white_point != other.white_point) return false;
  // Custom coordinates can be left over from before a named value was chosen, so they count only
  // under kCustom. The primaries below are treated the same way.
  if (white_point == WhitePoint::kCustom && !(white == other.white)) return false;
  if (!HasPrimaries()) return true;
  if (primaries != other.primaries) return false;
  return primaries != Primaries::kCustom ||
         (red == other.red && green == other.green && blue == other.blue);
}

bool ColorEncoding::IsSameEncoding(const ColorEncoding& other) const {
  if (!IsSameColorSpace(other) || cmyk != other.cmyk || have_gamma != other.have_gamma)
    return false;
  // have_gamma is equal on both sides by now, so only the field that is in force needs comparing.
  if (have_gamma ? gamma != other.gamma : transfer_function != other.transfer_function)
    return false;
  return IsFullyDescribed(*this) || icc == other.icc;
}

const ColorEncoding& SrgbColorEncoding(bool is_gray) {
  // Built on the first call, which C++ makes safe between threads, and shared by all later calls.
  // The bool is the index: false gives the colour form.
  static const std::array<ColorEncoding, 2> pair =
      MakeStandardEncodingPair(TransferFunction::kSrgb);
  return pair[is_gray];
}

const ColorEncoding& LinearSrgbColorEncoding(bool is_gray) {
  static const std::array<ColorEncoding, 2> pair =
      MakeStandardEncodingPair(TransferFunction::kLinear);
  return pair[is_gray];
}

}  // namespace vorn
