/*
 * Visits the settings of the smoothing and edge-preserving filters, each custom group behind a
 * flag of its own. A set all_default flag ends the visit at once. The values given to the visit
 * calls are the defaults, and is_modular must be set beforehand because it decides which EPF
 * fields exist.
 */
#include "vorn/headers/restoration_filter.h"

#include <cmath>

namespace vorn {
namespace {

constexpr GaborWeights kDefaultGaborWeights = {0.115169525f, 0.061248593f};

// Both the sum of the Gabor-like weights and the sigma end up as divisors.
constexpr double kMinDivisor = 1e-8;

}  // namespace

Status RestorationFilter::AcceptVisitor(FieldVisitor& visitor) {
  if (visitor.VisitAllDefaultFlag(*this, &all_default)) return Status::Ok();
  VORN_TRY(visitor.VisitBool(true, &gabor));
  if (visitor.When(gabor)) VORN_TRY(VisitGabor(visitor));
  VORN_TRY(visitor.VisitBits(2, 2, &epf_iterations));
  if (visitor.When(epf_iterations > 0)) VORN_TRY(VisitEpf(visitor));
  VORN_TRY(visitor.OpenExtensions(&extensions));
  return visitor.CloseExtensions();
}

Status RestorationFilter::VisitGabor(FieldVisitor& visitor) {
  VORN_TRY(visitor.VisitBool(false, &gabor_custom));
  if (visitor.SkipUnless(gabor_custom)) return Status::Ok();
  for (GaborWeights& weights : gabor_weights) {
    VORN_TRY(visitor.VisitF16(kDefaultGaborWeights.side, &weights.side));
    VORN_TRY(visitor.VisitF16(kDefaultGaborWeights.corner, &weights.corner));
    // The sum of a 3x3 kernel with centre 1, four sides and four corners. The defaults give about
    // 1.7057, while a side of -0.25 with a corner of 0 gives 0 and fails.
    VORN_REQUIRE(std::abs(1.0f + 4.0f * (weights.side + weights.corner)) >= kMinDivisor);
  }
  return Status::Ok();
}

Status RestorationFilter::VisitEpf(FieldVisitor& visitor) {
  if (visitor.When(!is_modular)) {
    VORN_TRY(visitor.VisitBool(false, &epf_sharpness_custom));
    if (visitor.When(epf_sharpness_custom)) {
      for (size_t i = 0; i < kNumEpfSharpnessLevels; ++i) {
        // Rises evenly from 0 to 1: level 3 has 3 / 7.
        const float ramp = static_cast<float>(i) / (kNumEpfSharpnessLevels - 1);
        VORN_TRY(visitor.VisitF16(ramp, &epf_sharpness[i]));
      }
    }
  }

  VORN_TRY(visitor.VisitBool(false, &epf_weights_custom));
  if (visitor.When(epf_weights_custom)) {
    VORN_TRY(visitor.VisitF16Array({40.0f, 5.0f, 3.5f}, &epf_channel_scale));
    VORN_TRY(visitor.VisitF16(0.45f, &epf_pass1_zero_flush));
    VORN_TRY(visitor.VisitF16(0.6f, &epf_pass2_zero_flush));
  }

  VORN_TRY(visitor.VisitBool(false, &epf_sigma_custom));
  if (visitor.When(epf_sigma_custom)) {
    if (visitor.When(!is_modular)) VORN_TRY(visitor.VisitF16(0.46f, &epf_quant_multiplier));
    VORN_TRY(visitor.VisitF16(0.9f, &epf_pass0_sigma_scale));
    VORN_TRY(visitor.VisitF16(6.5f, &epf_pass2_sigma_scale));
    VORN_TRY(visitor.VisitF16(0.6666667f, &epf_border_sad_multiplier));
  }

  if (visitor.When(is_modular)) {
    VORN_TRY(visitor.VisitF16(1.0f, &epf_sigma_for_modular));
    // Without an absolute value, unlike the Gabor check, so negative sigmas fail as well.
    VORN_REQUIRE(epf_sigma_for_modular >= kMinDivisor);
  }
  return Status::Ok();
}

}  // namespace vorn
