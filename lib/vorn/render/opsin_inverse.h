// The conversion from XYB to linear RGB.

#pragma once

#include <array>
#include <cstddef>

#include "vorn/base/parallel.h"
#include "vorn/base/plane.h"
#include "vorn/base/rect.h"
#include "vorn/base/status.h"
#include "vorn/headers/color_matrices.h"
#include "vorn/headers/transform_data.h"

namespace vorn {

struct OpsinInverseParams {
  // Towards linear sRGB whose 1 is `intensity_target` nits.
  void Init(const OpsinInverseMatrix& opsin, float intensity_target);
  void InitDefault(float intensity_target) { Init(OpsinInverseMatrix(), intensity_target); }

  // Scaled for the intensity target.
  Matrix3x3 inverse_matrix{};
  Vector3 opsin_biases{};
  Vector3 bias_cube_roots{};
  // For dequantisation: what +-1 stands for in X, Y and B, and the pull of larger values towards 0.
  std::array<float, 4> quant_biases{};
};

// XYB's own 1 is 255 nits.
Matrix3x3 ScaleInverseOpsinMatrix(const Matrix3x3& matrix, float intensity_target);

// Works on whole vectors. `linear` may be `xyb`.
void ConvertXybRowToLinear(const OpsinInverseParams& params, const std::array<const float*, 3>& xyb,
                           size_t xsize, const std::array<float*, 3>& linear);

// `linear` must have the size of `rect`.
Status ConvertXybToLinear(const ThreePlaneImage<float>& xyb, const Rect& rect, RunnerHandle runner,
                          ThreePlaneImage<float>* linear, const OpsinInverseParams& params);

}  // namespace vorn
