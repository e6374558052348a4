// The constants of the inverse XYB transform and of upsampling, which an image may replace.

#pragma once

#include <array>
#include <cstdint>

#include "vorn/base/status.h"
#include "vorn/headers/color_matrices.h"
#include "vorn/headers/fields.h"

namespace vorn {

inline constexpr Matrix3x3 kDefaultInverseOpsinMatrix = {{
    {11.031567f, -9.866944f, -0.16462299f},
    {-3.2541473f, 4.4187703f, -0.16462299f},
    {-3.6588514f, 2.712923f, 1.9459282f},
}};
inline constexpr float kDefaultOpsinBias = -0.0037930734f;
inline constexpr std::array<float, 4> kDefaultQuantBiases = {0.94534993f, 0.92994547f, 0.9500649f,
                                                             0.145f};

struct OpsinInverseMatrix : FieldBundle {
  OpsinInverseMatrix() { SetFieldDefaults(*this); }
  Status AcceptVisitor(FieldVisitor& visitor) override;

  bool all_default = true;
  Matrix3x3 inverse_matrix{};
  Vector3 opsin_biases{};
  std::array<float, 4> quant_biases{};
};

struct TransformDataHeader : FieldBundle {
  // Bits of `custom_weights_mask`.
  static constexpr uint32_t kCustomWeights2 = 1;
  static constexpr uint32_t kCustomWeights4 = 2;
  static constexpr uint32_t kCustomWeights8 = 4;

  TransformDataHeader() { SetFieldDefaults(*this); }
  Status AcceptVisitor(FieldVisitor& visitor) override;

  bool all_default = true;
  OpsinInverseMatrix opsin_inverse_matrix;
  uint32_t custom_weights_mask = 0;
  // Each is the upper triangle of a symmetric matrix, row by row.
  std::array<float, 15> upsampling2_weights{};
  std::array<float, 55> upsampling4_weights{};
  std::array<float, 210> upsampling8_weights{};

  // Not in the stream: copy it from the ImageMetadata before reading.
  bool xyb_encoded = false;
};

}  // namespace vorn
