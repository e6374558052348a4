// The settings of a frame's two restoration filters: Gabor-like smoothing and the edge-preserving
// filter (EPF).

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vorn/base/status.h"
#include "vorn/headers/fields.h"

namespace vorn {

inline constexpr size_t kNumEpfSharpnessLevels = 8;

// Relative to a centre weight of 1.
struct GaborWeights {
  float side = 0;
  float corner = 0;
};

struct RestorationFilter : FieldBundle {
  RestorationFilter() { SetFieldDefaults(*this); }
  Status AcceptVisitor(FieldVisitor& visitor) override;

  bool all_default = true;

  bool gabor = false;
  bool gabor_custom = false;
  std::array<GaborWeights, 3> gabor_weights{};

  // 0 to 3.
  uint32_t epf_iterations = 0;

  bool epf_sharpness_custom = false;
  std::array<float, kNumEpfSharpnessLevels> epf_sharpness{};

  bool epf_weights_custom = false;
  std::array<float, 3> epf_channel_scale{};
  float epf_pass1_zero_flush = 0;
  float epf_pass2_zero_flush = 0;

  bool epf_sigma_custom = false;
  float epf_quant_multiplier = 0;
  float epf_pass0_sigma_scale = 0;
  float epf_pass2_sigma_scale = 0;
  float epf_border_sad_multiplier = 0;

  float epf_sigma_for_modular = 0;

  uint64_t extensions = 0;

  // Not in the stream: the frame header sets it.
  bool is_modular = false;

 private:
  Status VisitGabor(FieldVisitor& visitor);
  Status VisitEpf(FieldVisitor& visitor);
};

}  // namespace vorn
