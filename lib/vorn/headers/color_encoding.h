// The colour space of an image or of a requested output: described by fields, by an ICC profile, or
// by both.

#pragma once

#include <vorn/cms_interface.h>
#include <vorn/color_encoding.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "vorn/base/status.h"
#include "vorn/headers/color_matrices.h"
#include "vorn/headers/fields.h"
#include "vorn/headers/icc_bytes.h"

namespace vorn {

enum class ColorSpace : uint32_t { kRgb = 0, kGray = 1, kXyb = 2, kUnknown = 3 };
enum class WhitePoint : uint32_t { kD65 = 1, kCustom = 2, kE = 10, kDci = 11 };
enum class Primaries : uint32_t { kSrgb = 1, kCustom = 2, kBt2100 = 9, kP3 = 11 };
enum class TransferFunction : uint32_t {
  kBt709 = 1,
  kUnknown = 2,
  kLinear = 8,
  kSrgb = 13,
  kPq = 16,
  kDci = 17,
  kHlg = 18,
};
enum class RenderingIntent : uint32_t {
  kPerceptual = 0,
  kRelative = 1,
  kSaturation = 2,
  kAbsolute = 3,
};

inline constexpr std::array<TransferFunction, 6> kKnownTransferFunctions = {
    TransferFunction::kBt709, TransferFunction::kLinear, TransferFunction::kSrgb,
    TransferFunction::kPq,    TransferFunction::kDci,    TransferFunction::kHlg};

bool IsValid(ColorSpace value);
bool IsValid(WhitePoint value);
bool IsValid(Primaries value);
bool IsValid(TransferFunction value);
bool IsValid(RenderingIntent value);

// A chromaticity as it is stored, in millionths.
struct CustomChromaticity {
  int32_t x = 0;
  int32_t y = 0;

  friend bool operator==(CustomChromaticity a, CustomChromaticity b) {
    return a.x == b.x && a.y == b.y;
  }
};

// Starts as sRGB. Reading or writing an encoding that does not want ICC regenerates `icc` from the
// fields; whoever changes a field directly calls BuildIcc.
struct ColorEncoding : FieldBundle {
  // `gamma` is stored in this unit.
  static constexpr uint32_t kGammaScale = 10000000;

  ColorEncoding() { SetFieldDefaults(*this); }
  Status AcceptVisitor(FieldVisitor& visitor) override;

  bool IsGray() const { return color_space == ColorSpace::kGray; }
  bool HasPrimaries() const { return !IsGray() && color_space != ColorSpace::kXyb; }

  // Whether the curve is this one: never when there is a gamma, or no fields.
  bool HasTransfer(TransferFunction function) const {
    return has_fields && !have_gamma && transfer_function == function;
  }
  double Gamma() const { return gamma * (1.0 / kGammaScale); }

  // Samples per pixel for a CMS: 1, 3, or 4 for CMYK.
  size_t NumChannels() const { return cmyk ? 4 : IsGray() ? 1 : 3; }

  // (0, 0) without fields.
  Chromaticity WhitePointXy() const;
  // Fails without fields or primaries.
  ValueOrStatus<PrimariesChromaticities> PrimariesXy() const;

  // These three take a named value when one is within 0.001.
  Status SetWhitePointXy(Chromaticity xy);
  Status SetPrimariesXy(const PrimariesChromaticities& xy);
  Status SetTransferFromGamma(double exponent);

  void SetTransferFunction(TransferFunction function);

  VornColorEncoding ToPublic() const;
  // Leaves `icc` empty. On failure nothing has changed.
  Status SetFromPublic(const VornColorEncoding& description);

  // Generates `icc` from the fields. On failure it is empty.
  Status BuildIcc();

  // The same space with the linear curve and a profile generated for it.
  ValueOrStatus<ColorEncoding> LinearTwin() const;

  // Attaches a profile that nobody has looked into: of the fields, only the colour space remains.
  void SetRawIcc(IccBytes bytes);

  // Attaches a profile and sets the fields to what `cms` finds in it. On failure nothing has
  // changed.
  Status DescribeIcc(IccBytes bytes, const VornCmsInterface& cms);

  // DescribeIcc, after which the encoding wants ICC exactly if that succeeded. Fails without a CMS.
  Status SetIccProfile(IccBytes bytes, const VornCmsInterface* cms);

  // Stops wanting ICC when the fields can stand in for the profile.
  void DropIccWhenDescribable(const VornCmsInterface& cms);

  // Compares colour space, white point and primaries.
  bool IsSameColorSpace(const ColorEncoding& other) const;

  // Whether samples mean the same in both; the rendering intent does not count. Where the fields do
  // not tell everything (none, an unknown curve or space, CMYK), the profiles must be identical.
  bool IsSameEncoding(const ColorEncoding& other) const;

  bool all_default = true;
  // The codestream carries `icc` in place of the fields.
  bool want_icc = false;
  // False when only `color_space` and `icc` mean anything.
  bool has_fields = true;
  bool cmyk = false;

  ColorSpace color_space{};
  WhitePoint white_point{};
  CustomChromaticity white;
  Primaries primaries{};
  CustomChromaticity red;
  CustomChromaticity green;
  CustomChromaticity blue;
  // A pure power curve, in place of `transfer_function`.
  bool have_gamma = false;
  uint32_t gamma = 0;
  TransferFunction transfer_function{};
  RenderingIntent rendering_intent{};

  IccBytes icc;
};

const ColorEncoding& SrgbColorEncoding(bool is_gray = false);
const ColorEncoding& LinearSrgbColorEncoding(bool is_gray = false);

}  // namespace vorn
