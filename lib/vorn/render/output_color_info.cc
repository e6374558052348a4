/*
 * Settles the encoding in which pixels leave, and derives from it the matrix out of XYB and the
 * luminances of the primaries. InitFromMetadata comes first, because it stores the image's own
 * properties, on which later requests build. Both it and SetRequestedEncoding end in
 * ApplyEncoding, which alone writes the output fields.
 */
#include "vorn/render/output_color_info.h"

namespace vorn {
namespace {

// The weights add up to 1, so white keeps its value when a colour is reduced to grey.
constexpr Vector3 kSrgbLuminances = {0.2126f, 0.7152f, 0.0722f};

// Whether the render stages can produce the encoding without a CMS.
bool IsOutputCapable(const ColorEncoding& encoding) {
  if (!encoding.has_fields) return false;
  if (encoding.IsGray() && encoding.white_point != WhitePoint::kD65) return false;
  return encoding.have_gamma || encoding.transfer_function != TransferFunction::kUnknown;
}

// Whether the primaries or the white point are known, and are not those that XYB is defined by.
bool DiffersFromSrgbGamut(const ColorEncoding& encoding) {
  return encoding.has_fields && encoding.HasPrimaries() &&
         (encoding.primaries != Primaries::kSrgb || encoding.white_point != WhitePoint::kD65);
}

ValueOrStatus<Vector3> PrimaryLuminances(const ColorEncoding& encoding) {
  if (!DiffersFromSrgbGamut(encoding)) return kSrgbLuminances;
  VORN_TRY_ASSIGN(const PrimariesChromaticities primaries, encoding.PrimariesXy());
  VORN_TRY_ASSIGN(const Matrix3x3 to_xyz, PrimariesToXyzMatrix(primaries, encoding.WhitePointXy()));
  // The middle row yields Y, so its entries are what each primary adds to the luminance.
  return to_xyz[1];
}

ValueOrStatus<Matrix3x3> ToXyzD50(const ColorEncoding& encoding) {
  VORN_TRY_ASSIGN(const PrimariesChromaticities primaries, encoding.PrimariesXy());
  return PrimariesToXyzD50Matrix(primaries, encoding.WhitePointXy());
}

// Makes a matrix that leads to linear sRGB lead to the linear form of `encoding`.
ValueOrStatus<Matrix3x3> Redirect(const Matrix3x3& to_srgb, const ColorEncoding& encoding) {
  if (encoding.IsGray()) {
    // Three equal rows put the luminance in all three channels: linear sRGB (1, 0, 0) becomes
    // 0.2126 in each.
    return MultiplyMatrix3x3({kSrgbLuminances, kSrgbLuminances, kSrgbLuminances}, to_srgb);
  }
  if (!DiffersFromSrgbGamut(encoding)) return to_srgb;
  // Both matrices lead to XYZ adapted to D50, so the white of sRGB lands on the white of the
  // output even when their white points differ. The product applies from right to left.
  VORN_TRY_ASSIGN(const Matrix3x3 srgb_to_xyz, ToXyzD50(SrgbColorEncoding()));
  VORN_TRY_ASSIGN(const Matrix3x3 output_to_xyz, ToXyzD50(encoding));
  VORN_TRY_ASSIGN(const Matrix3x3 xyz_to_output, InvertMatrix3x3(output_to_xyz));
  return MultiplyMatrix3x3(MultiplyMatrix3x3(xyz_to_output, srgb_to_xyz), to_srgb);
}

}  // namespace

Status OutputColorInfo::InitFromMetadata(const CodestreamHeaders& headers) {
  const OpsinInverseMatrix& matrix = headers.transform_data.opsin_inverse_matrix;
  own_encoding = headers.metadata.color_encoding;
  own_intensity_target = headers.metadata.IntensityTarget();
  own_inverse_matrix = matrix.inverse_matrix;
  xyb_encoded = headers.metadata.xyb_encoded;
  desired_intensity_target = own_intensity_target;
  // Also sets the biases, which ApplyEncoding leaves as they are; for an image that is not XYB the
  // matrix stays too.
  opsin.Init(matrix, own_intensity_target);

  const bool keep_own = !xyb_encoded || IsOutputCapable(own_encoding);
  return ApplyEncoding(keep_own ? own_encoding : LinearSrgbColorEncoding(own_encoding.IsGray()));
}

Status OutputColorInfo::SetRequestedEncoding(const ColorEncoding& requested) {
  if (requested.color_space == ColorSpace::kXyb) {
    // Scaled XYB has room for neither a wide gamut nor the range of PQ.
    VORN_REQUIRE(output_encoding.color_space != ColorSpace::kRgb ||
                 output_encoding.primaries == Primaries::kSrgb);
    VORN_REQUIRE(!output_encoding.HasTransfer(TransferFunction::kPq));
  }
  VORN_REQUIRE(xyb_encoded || IsOutputCapable(requested));
  return ApplyEncoding(requested);
}

Status OutputColorInfo::ApplyEncoding(const ColorEncoding& encoding) {
  // Whatever can fail is computed into locals before the first member is written, so a failure
  // leaves the previous choice whole.
  VORN_TRY_ASSIGN(const Vector3 new_luminances,
                  PrimaryLuminances(xyb_encoded ? encoding : own_encoding));
  if (xyb_encoded) {
    VORN_TRY_ASSIGN(const Matrix3x3 matrix, Redirect(own_inverse_matrix, encoding));
    // Starts from the image's unscaled matrix, not from the current one, so repeated requests do
    // not pile up.
    opsin.inverse_matrix = ScaleInverseOpsinMatrix(matrix, own_intensity_target);
  }
  luminances = new_luminances;
  output_is_own = own_encoding.IsSameEncoding(encoding);
  output_encoding = encoding;
  return Status::Ok();
}

}  // namespace vorn
