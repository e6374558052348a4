#include "vorn/render/opsin_inverse.h"

#include <cmath>

#include "vorn/base/simd.h"
#include "vorn/headers/image_metadata.h"

namespace vorn {

void OpsinInverseParams::Init(const OpsinInverseMatrix& opsin, float intensity_target) {
  inverse_matrix = ScaleInverseOpsinMatrix(opsin.inverse_matrix, intensity_target);
  opsin_biases = opsin.opsin_biases;
  for (size_t c = 0; c < 3; ++c) bias_cube_roots[c] = std::cbrt(opsin_biases[c]);
  quant_biases = opsin.quant_biases;
}

Matrix3x3 ScaleInverseOpsinMatrix(const Matrix3x3& matrix, float intensity_target) {
  const float scale = kDefaultIntensityTarget / intensity_target;
  Matrix3x3 scaled = matrix;
  for (Vector3& row : scaled) {
    for (float& entry : row) entry *= scale;
  }
  return scaled;
}

void ConvertXybRowToLinear(const OpsinInverseParams& params, const std::array<const float*, 3>& xyb,
                           size_t xsize, const std::array<float*, 3>& linear) {
  // Copies, which the stores cannot alias.
  const OpsinInverseParams p = params;
  const auto [in_x, in_y, in_b] = xyb;
  const std::array<float*, 3> out = linear;
  const auto decompress = [&p](size_t c, Float4 compressed) VORN_INLINE_LAMBDA {
    const Float4 root = compressed - p.bias_cube_roots[c];
    return root * root * root + p.opsin_biases[c];
  };
  for (size_t i = 0; i < xsize; i += kLanes) {
    const Float4 x = Load(in_x + i);
    const Float4 y = Load(in_y + i);
    const Float4 l = decompress(0, y + x);
    const Float4 m = decompress(1, y - x);
    const Float4 s = decompress(2, Load(in_b + i));
    for (size_t c = 0; c < 3; ++c) {
      const Vector3& row = p.inverse_matrix[c];
      Store(l * row[0] + m * row[1] + s * row[2], out[c] + i);
    }
  }
}

Status ConvertXybToLinear(const ThreePlaneImage<float>& xyb, const Rect& rect, RunnerHandle runner,
                          ThreePlaneImage<float>* linear, const OpsinInverseParams& params) {
  VORN_REQUIRE(rect.FitsIn(xyb.xsize(), xyb.ysize()));
  VORN_REQUIRE(linear->xsize() == rect.xsize && linear->ysize() == rect.ysize);
  return RunParallel(runner, rect.ysize, NoopThreadInit, [&](uint32_t y, size_t /*thread*/) {
    ConvertXybRowToLinear(params, {rect.Row(xyb[0], y), rect.Row(xyb[1], y), rect.Row(xyb[2], y)},
                          rect.xsize, {linear->Row(0, y), linear->Row(1, y), linear->Row(2, y)});
  });
}

}  // namespace vorn
