// 3x3 matrices between RGB and CIE XYZ. Their rounding is fixed, because generated ICC profiles and
// decoded pixels depend on it.

#pragma once

#include <array>

#include "vorn/base/status.h"

namespace vorn {

using Vector3 = std::array<float, 3>;
using Matrix3x3 = std::array<Vector3, 3>;  // [row][column]

inline constexpr Matrix3x3 kIdentityMatrix = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// A CIE 1931 chromaticity.
struct Chromaticity {
  double x = 0;
  double y = 0;
};

struct PrimariesChromaticities {
  Chromaticity red;
  Chromaticity green;
  Chromaticity blue;
};

Matrix3x3 MultiplyMatrix3x3(const Matrix3x3& a, const Matrix3x3& b);
Vector3 MultiplyMatrixByVector(const Matrix3x3& matrix, const Vector3& vector);

// Fails for a matrix that is singular, or nearly so.
ValueOrStatus<Matrix3x3> InvertMatrix3x3(const Matrix3x3& matrix);

// The XYZ of a white of luminance 1. Fails outside the unit square.
ValueOrStatus<Vector3> WhiteToXyz(Chromaticity white);

// From XYZ under one white to XYZ under another.
ValueOrStatus<Matrix3x3> BradfordAdaptation(const Vector3& from_white, const Vector3& to_white);
ValueOrStatus<Matrix3x3> ChromaticAdaptationToD50(Chromaticity white);

// From linear RGB to XYZ under `white`. Row 1 holds the luminances of the three primaries.
ValueOrStatus<Matrix3x3> PrimariesToXyzMatrix(const PrimariesChromaticities& primaries,
                                              Chromaticity white);

// The product of the two above.
ValueOrStatus<Matrix3x3> PrimariesToXyzD50Matrix(const PrimariesChromaticities& primaries,
                                                 Chromaticity white);

}  // namespace vorn
