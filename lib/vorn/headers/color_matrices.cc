/*
 * Derives the matrices that take linear RGB to XYZ, either relative to the encoding's own white or
 * adapted to D50. White and primaries start as xy pairs, are widened to three coordinates, and
 * pass through a small set of 3x3 operations that compute in double and store float. Input that
 * would lead to a division by zero or a nearly singular matrix gives a failed status, which the
 * callers pass up.
 */
#include "vorn/headers/color_matrices.h"

#include <cmath>
#include <cstddef>

namespace vorn {
namespace {

constexpr Matrix3x3 kBradford = {{
    {0.8951f, 0.2664f, -0.1614f},
    {-0.7502f, 1.7135f, 0.0367f},
    {0.0389f, -0.0685f, 1.0296f},
}};
constexpr Matrix3x3 kInverseBradford = {{
    {0.9869929f, -0.1470543f, 0.1599627f},
    {0.4323053f, 0.5183603f, 0.0492912f},
    {-0.0085287f, 0.0400428f, 0.9684867f},
}};
constexpr Vector3 kD50 = {0.96422f, 1.0f, 0.82521f};

Matrix3x3 Diagonal(const Vector3& v) { return {{{v[0], 0, 0}, {0, v[1], 0}, {0, 0, v[2]}}}; }

// (x, y, z), which sum to 1.
Vector3 Coordinates(Chromaticity xy) {
  const float x = static_cast<float>(xy.x);
  const float y = static_cast<float>(xy.y);
  return {x, y, 1.0f - x - y};
}

}  // namespace

Matrix3x3 MultiplyMatrix3x3(const Matrix3x3& a, const Matrix3x3& b) {
  Matrix3x3 product;
  for (size_t i = 0; i < 3; ++i) {
    for (size_t j = 0; j < 3; ++j) {
      const auto term = [&](size_t k) { return double{a[i][k]} * b[k][j]; };
      // The products are summed in double and rounded once. The order of the terms can affect the
      // last bit of the result.
      product[i][j] = static_cast<float>(term(1) + term(0) + term(2));
    }
  }
  return product;
}

Vector3 MultiplyMatrixByVector(const Matrix3x3& matrix, const Vector3& vector) {
  Vector3 product;
  for (size_t i = 0; i < 3; ++i) {
    // Unlike in MultiplyMatrix3x3, the product is taken in float and widened afterwards, so the
    // two forms can round differently.
    const auto term = [&](size_t k) { return double{matrix[i][k] * vector[k]}; };
    product[i] = static_cast<float>(term(0) + term(1) + term(2));
  }
  return product;
}

ValueOrStatus<Matrix3x3> InvertMatrix3x3(const Matrix3x3& matrix) {
  constexpr double kMinDeterminant = 1e-10;
  // Taking rows and columns cyclically gives each cofactor its sign.
  const auto at = [&](size_t i, size_t j) { return double{matrix[i % 3][j % 3]}; };
  const auto cofactor = [&](size_t i, size_t j) {
    // For (0, 1) this gives m12 * m20 - m10 * m22, which already includes the minus sign of that
    // position.
    return at(i + 1, j + 1) * at(i + 2, j + 2) - at(i + 1, j + 2) * at(i + 2, j + 1);
  };
  const double determinant =
      at(0, 0) * cofactor(0, 0) + at(0, 1) * cofactor(0, 1) + at(0, 2) * cofactor(0, 2);
  // Also refuses a NaN, for which the comparison is false.
  VORN_REQUIRE(std::abs(determinant) >= kMinDeterminant);

  const double scale = 1 / determinant;
  Matrix3x3 inverse;
  for (size_t i = 0; i < 3; ++i) {
    // The indices of the cofactor are swapped because the inverse uses the transposed cofactor
    // matrix.
    for (size_t j = 0; j < 3; ++j) inverse[i][j] = static_cast<float>(cofactor(j, i) * scale);
  }
  return inverse;
}

ValueOrStatus<Vector3> WhiteToXyz(Chromaticity white) {
  VORN_REQUIRE(white.x >= 0 && white.x <= 1 && white.y > 0 && white.y <= 1);
  const auto [x, y, z] = Coordinates(white);
  // A tiny positive y can become zero as a float, or make the quotients overflow, so the check
  // above is not enough.
  VORN_REQUIRE(y > 0 && std::isfinite(x / y) && std::isfinite(z / y));
  // Scaled to Y = 1: the white (0.3127, 0.329) gives about (0.9505, 1, 1.0891).
  return Vector3{x / y, 1.0f, z / y};
}

ValueOrStatus<Matrix3x3> BradfordAdaptation(const Vector3& from_white, const Vector3& to_white) {
  const Vector3 from_cones = MultiplyMatrixByVector(kBradford, from_white);
  Vector3 gains = MultiplyMatrixByVector(kBradford, to_white);
  for (size_t i = 0; i < 3; ++i) {
    VORN_REQUIRE(from_cones[i] != 0);
    // `gains` starts as the cone response of the target white and becomes its ratio to that of the
    // source white.
    gains[i] /= from_cones[i];
    VORN_REQUIRE(std::isfinite(gains[i]));
  }
  // Read from right to left: XYZ to cone responses, a gain for each, and back to XYZ. The source
  // white thus lands on the target white.
  return MultiplyMatrix3x3(kInverseBradford, MultiplyMatrix3x3(Diagonal(gains), kBradford));
}

ValueOrStatus<Matrix3x3> ChromaticAdaptationToD50(Chromaticity white) {
  VORN_TRY_ASSIGN(const Vector3 white_xyz, WhiteToXyz(white));
  return BradfordAdaptation(white_xyz, kD50);
}

ValueOrStatus<Matrix3x3> PrimariesToXyzMatrix(const PrimariesChromaticities& primaries,
                                              Chromaticity white) {
  VORN_TRY_ASSIGN(const Vector3 white_xyz, WhiteToXyz(white));
  const Vector3 r = Coordinates(primaries.red);
  const Vector3 g = Coordinates(primaries.green);
  const Vector3 b = Coordinates(primaries.blue);
  const Matrix3x3 columns = {{{r[0], g[0], b[0]}, {r[1], g[1], b[1]}, {r[2], g[2], b[2]}}};
  // Fails when the three primaries lie on one line, since they then span no gamut and the
  // determinant is about zero.
  VORN_TRY_ASSIGN(const Matrix3x3 inverse, InvertMatrix3x3(columns));
  // The inverse times the white tells how much of each primary makes up the white. Scaling the
  // columns by these amounts makes RGB (1, 1, 1) map to it.
  return MultiplyMatrix3x3(columns, Diagonal(MultiplyMatrixByVector(inverse, white_xyz)));
}

ValueOrStatus<Matrix3x3> PrimariesToXyzD50Matrix(const PrimariesChromaticities& primaries,
                                                 Chromaticity white) {
  VORN_TRY_ASSIGN(const Matrix3x3 to_xyz, PrimariesToXyzMatrix(primaries, white));
  VORN_TRY_ASSIGN(const Matrix3x3 to_d50, ChromaticAdaptationToD50(white));
  // The adaptation stands on the left because it applies to the XYZ values that `to_xyz` produces.
  return MultiplyMatrix3x3(to_d50, to_xyz);
}

}  // namespace vorn
