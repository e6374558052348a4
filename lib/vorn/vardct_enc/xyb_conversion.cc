/*
 * Converts an image in place to XYB, row by row on several threads. Input that is neither sRGB nor
 * linear sRGB first goes through the CMS as a whole image; sRGB rows are linearised just before
 * use. Each pixel is then mixed into three cone responses, biased, cube-rooted and combined.
 */
#include "vorn/vardct_enc/xyb_conversion.h"

#include <algorithm>
#include <cmath>

#include "vorn/base/plane_ops.h"
#include "vorn/base/simd.h"
#include "vorn/headers/cms_transform.h"
#include "vorn/headers/image_metadata.h"
#include "vorn/headers/transfer_curves.h"
#include "vorn/headers/transform_data.h"

namespace vorn {
namespace {

// Rows give the L, M and S cone responses from linear R, G and B.
constexpr float kOpsinAbsorbance[3][3] = {
    {0.3f, 0.622f, 0.078f},
    {0.23f, 0.692f, 0.078f},
    {0.243422687f, 0.204767451f, 0.551809847f},
};
constexpr float kOpsinBias = -kDefaultOpsinBias;

// For x >= 0: Newton's method on x^(-1/3), from a guess made of the exponent.
VORN_INLINE Float4 CubeRoot(Float4 x) {
  constexpr float kThird = 1.0f / 3;
  // Subtracting a third of the exponent approximates x^(-1/3), as 0x002AAAAA is a third of one
  // exponent step. For x = 1 the guess is about 0.833, and for x = 8 about 0.417, where the exact
  // values are 1 and 0.5.
  const Int4 guess = 0x54800000 - (As<int32_t>(x) >> 23) * 0x002AAAAA;
  // Without this, the huge guess for zero would overflow in the powers below, and zero times
  // infinity is NaN.
  Float4 y = ZeroIf(x == 0.0f, As<float>(guess));
  const Float4 third_of_x = x * kThird;
  VORN_UNROLL
  for (int i = 0; i < 3; ++i) y = y * (4.0f / 3 - third_of_x * (y * y * y));
  // One more Newton step, written as a small correction to y so that less is lost to rounding. The
  // return value then needs no division, as x^(-2/3) * x is the cube root.
  y = y + (y - x * ((y * y) * (y * y))) * kThird;
  return y * y * x;
}

class XybForwardParams {
 public:
  explicit XybForwardParams(float intensity_target) : offset_(-std::cbrt(kOpsinBias)) {
    // The matrix takes a sample of 1 to have the default luminance.
    const float scale = intensity_target / kDefaultIntensityTarget;
    for (size_t i = 0; i < 3; ++i) {
      for (size_t j = 0; j < 3; ++j) matrix_[i][j] = kOpsinAbsorbance[i][j] * scale;
    }
  }

  VORN_INLINE Float4 ConeResponse(size_t cone, Float4 r, Float4 g, Float4 b) const {
    const Float4* weights = matrix_[cone];
    const Float4 mixed = weights[2] * b + kOpsinBias + weights[1] * g + weights[0] * r;
    // Colours outside the gamut can make the mix negative, which CubeRoot does not accept. The
    // offset cancels the cube root of the bias, so that black gives 0.
    return CubeRoot(AtLeast(mixed, 0.0f)) + offset_;
  }

 private:
  Float4 matrix_[3][3];
  Float4 offset_;
};

void LinearizeSrgbRow(size_t xsize, float* row) {
  // Works in whole vectors, so a row needs room up to the next multiple of kLanes beyond `xsize`.
  for (size_t x = 0; x < xsize; x += kLanes) Store(SrgbToLinear(Load(row + x)), row + x);
}

void LinearRgbToXybRow(const XybForwardParams& params, size_t xsize, float* VORN_RESTRICT row0,
                       float* VORN_RESTRICT row1, float* VORN_RESTRICT row2) {
  for (size_t x = 0; x < xsize; x += kLanes) {
    const Float4 r = Load(row0 + x);
    const Float4 g = Load(row1 + x);
    const Float4 b = Load(row2 + x);
    const Float4 l = params.ConeResponse(0, r, g, b);
    const Float4 m = params.ConeResponse(1, r, g, b);
    // All three inputs are loaded before this, since the results replace them. For equal r, g and
    // b the first two responses agree, because both matrix rows sum to 1, and X is 0.
    Store(0.5f * (l - m), row0 + x);
    Store(0.5f * (l + m), row1 + x);
    Store(params.ConeResponse(2, r, g, b), row2 + x);
  }
}

}  // namespace

Status ConvertToXyb(const ColorEncoding& encoding, float intensity_target, const FloatPlane* black,
                    RunnerHandle runner, FloatImage* image, const VornCmsInterface& cms,
                    FloatImage* linear) {
  VORN_REQUIRE(black == nullptr || SameSize(*black, *image));
  VORN_REQUIRE(linear == nullptr || SameSize(*linear, *image));

  const ColorEncoding& linear_srgb = LinearSrgbColorEncoding(encoding.IsGray());
  const bool is_srgb = encoding.IsSameEncoding(SrgbColorEncoding(encoding.IsGray()));
  if (!is_srgb && !encoding.IsSameEncoding(linear_srgb)) {
    VORN_TRY(ConvertImageColorSpace(encoding, intensity_target, *image, black, Rect::Of(*image),
                                    linear_srgb, cms, runner, image));
  }

  const XybForwardParams params(intensity_target);
  const size_t xsize = image->xsize();
  return RunParallel(runner, image->ysize(), NoopThreadInit, [&](uint32_t y, size_t) {
    for (size_t c = 0; c < 3; ++c) {
      if (is_srgb) LinearizeSrgbRow(xsize, image->Row(c, y));
      // The copy has to fall between the two in-place steps: earlier the row may still be sRGB,
      // and later it is XYB.
      if (linear != nullptr) std::copy_n(image->Row(c, y), xsize, linear->Row(c, y));
    }
    LinearRgbToXybRow(params, xsize, image->Row(0, y), image->Row(1, y), image->Row(2, y));
  });
}

}  // namespace vorn
