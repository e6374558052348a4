/*
 * Turns XYB samples into linear RGB. For each pixel, y + x, y - x and the B sample are cubed with
 * their biases taken into account, and a 3x3 matrix mixes the results into red, green and blue.
 * OpsinInverseParams::Init has to fill the parameters first; rows then go through one loop, with
 * eight or four lanes as the processor allows.
 */
#include "vorn/render/opsin_inverse.h"

#include <cmath>

#include "vorn/base/simd.h"
#include "vorn/base/simd_wide.h"
#include "vorn/headers/image_metadata.h"

namespace vorn {

void OpsinInverseParams::Init(const OpsinInverseMatrix& opsin, float intensity_target) {
  inverse_matrix = ScaleInverseOpsinMatrix(opsin.inverse_matrix, intensity_target);
  opsin_biases = opsin.opsin_biases;
  for (size_t c = 0; c < 3; ++c) bias_cube_roots[c] = std::cbrt(opsin_biases[c]);
  quant_biases = opsin.quant_biases;
}

// A higher target makes the same light a smaller number: at twice kDefaultIntensityTarget the
// entries are halved. The target is a divisor, so it must not be 0.
Matrix3x3 ScaleInverseOpsinMatrix(const Matrix3x3& matrix, float intensity_target) {
  const float scale = kDefaultIntensityTarget / intensity_target;
  Matrix3x3 scaled = matrix;
  for (Vector3& row : scaled) {
    for (float& entry : row) entry *= scale;
  }
  return scaled;
}

namespace {

// The columns from `begin` to `end`, in vectors of either width.
template <typename Vector>
VORN_INLINE void ConvertXybColumns(const OpsinInverseParams& params,
                                   const std::array<const float*, 3>& xyb, size_t begin, size_t end,
                                   const std::array<float*, 3>& linear) {
  // Broadcast once, and copied, so that the stores cannot change them.
  std::array<std::array<Vector, 3>, 3> matrix;
  std::array<Vector, 3> biases;
  std::array<Vector, 3> bias_cube_roots;
  for (size_t c = 0; c < 3; ++c) {
    for (size_t k = 0; k < 3; ++k) matrix[c][k] = params.inverse_matrix[c][k];
    biases[c] = params.opsin_biases[c];
    bias_cube_roots[c] = params.bias_cube_roots[c];
  }
  const auto [in_x, in_y, in_b] = xyb;
  const auto [out_r, out_g, out_b] = linear;
  const auto decompress = [&](size_t c, Vector compressed) VORN_INLINE_LAMBDA {
    // A compressed 0 becomes minus the cube root of the bias, then minus the bias when cubed, and
    // 0 once the bias is added, so black stays black.
    const Vector root = compressed - bias_cube_roots[c];
    return root * root * root + biases[c];
  };
  const auto mix = [&](size_t c, Vector l, Vector m, Vector s) VORN_INLINE_LAMBDA {
    return l * matrix[c][0] + m * matrix[c][1] + s * matrix[c][2];
  };
  // The last step may pass `end`: four lanes from 0 to 10 touch columns up to 11, so rows need
  // room for a whole vector.
  for (size_t i = begin; i < end; i += Vector::kSize) {
    const Vector x = LoadVector<Vector>(in_x + i);
    const Vector y = LoadVector<Vector>(in_y + i);
    const Vector l = decompress(0, y + x);
    const Vector m = decompress(1, y - x);
    const Vector s = decompress(2, LoadVector<Vector>(in_b + i));
    // This step's inputs are all loaded by now, so the stores may overwrite them.
    Store(mix(0, l, m, s), out_r + i);
    Store(mix(1, l, m, s), out_g + i);
    Store(mix(2, l, m, s), out_b + i);
  }
}

#if VORN_HAS_FLOAT8
VORN_AVX2_LOOP void ConvertXybRowOf8(const OpsinInverseParams& params,
                                     const std::array<const float*, 3>& xyb, size_t xsize,
                                     const std::array<float*, 3>& linear) {
  // Of 21 columns, eight lanes take 0 to 15 and four lanes start at 16 and 20, so the end reached
  // is the same as with four lanes alone.
  const size_t wide_end = xsize / Float8::kSize * Float8::kSize;
  ConvertXybColumns<Float8>(params, xyb, 0, wide_end, linear);
  ConvertXybColumns<Float4>(params, xyb, wide_end, xsize, linear);
}
#endif

}  // namespace

void ConvertXybRowToLinear(const OpsinInverseParams& params, const std::array<const float*, 3>& xyb,
                           size_t xsize, const std::array<float*, 3>& linear) {
#if VORN_HAS_FLOAT8
  if (HasAvx2()) return ConvertXybRowOf8(params, xyb, xsize, linear);
#endif
  ConvertXybColumns<Float4>(params, xyb, 0, xsize, linear);
}

Status ConvertXybToLinear(const ThreePlaneImage<float>& xyb, const Rect& rect, RunnerHandle runner,
                          ThreePlaneImage<float>* linear, const OpsinInverseParams& params) {
  VORN_REQUIRE(rect.FitsIn(xyb.xsize(), xyb.ysize()));
  VORN_REQUIRE(linear->xsize() == rect.xsize && linear->ysize() == rect.ysize);
  // Each task writes only its own output row, so the rows can run in any order.
  return RunParallel(runner, rect.ysize, NoopThreadInit, [&](uint32_t y, size_t /*thread*/) {
    ConvertXybRowToLinear(params, {rect.Row(xyb[0], y), rect.Row(xyb[1], y), rect.Row(xyb[2], y)},
                          rect.xsize, {linear->Row(0, y), linear->Row(1, y), linear->Row(2, y)});
  });
}

}  // namespace vorn
