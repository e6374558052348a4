/*
 * Settles the parameters of a frame and answers questions about them. Normalize replaces values
 * left open by concrete ones, and ForAuxiliaryFrame derives a reduced copy for frames that the
 * encoder makes for itself.
 */
#include "vorn/encoder/state/encoding_params.h"

#include <algorithm>

namespace vorn {

void EncodingParams::Normalize() {
  // From this distance on, half the resolution at a smaller distance looks better.
  constexpr float kHalvingDistance = 20.0f;

  if (!modular_mode && distance == 0.0f) distance = kMinDistance;
  // Has to come before the halving below, so that it keeps the distance that was asked for.
  if (secondary_distance == -1.0f) secondary_distance = distance;
  if (resampling < 1) {
    resampling = 1;
    if (!already_downsampled && distance >= kHalvingDistance) {
      resampling = 2;
      // A distance of 20 becomes 6, and 40 becomes 11.
      distance = static_cast<float>(6.0 + (double{distance} - kHalvingDistance) * 0.25);
    }
  }
  // Comes last, so that extra channels follow a halving chosen above.
  if (ec_resampling < 1) ec_resampling = resampling;
}

bool EncodingParams::ModularPartIsLossless() const {
  // Outside modular mode the colour distance does not concern the modular part, so only the extra
  // channels decide.
  if (modular_mode && (distance != 0.0f || color_transform == ColorTransform::kXyb)) return false;
  for (size_t i = 0; i < ec_distances.size(); ++i) {
    if (ExtraChannelDistance(i) != 0.0f) return false;
  }
  return true;
}

void EncodingParams::SetLossless() {
  distance = 0.0f;
  std::fill(ec_distances.begin(), ec_distances.end(), 0.0f);
  modular_mode = true;
  color_transform = ColorTransform::kNone;
}

bool EncodingParams::AltersCodedSamples() const {
  return epf > 0 || gabor_smoothing == Override::kOn || resampling > 1 || ec_resampling > 1 ||
         photon_noise_iso > 0.0f;
}

float EncodingParams::ExtraChannelDistance(size_t index) const {
  if (index >= ec_distances.size()) return 0.0f;
  // A negative entry means the same distance as for colour.
  return ec_distances[index] < 0.0f ? distance : ec_distances[index];
}

ProgressivePassList EncodingParams::MakePassList() const {
  // The order sets the precedence: a custom list beats both switches, and precision beats
  // frequency if both are on.
  if (custom_progressive_passes != nullptr) return *custom_progressive_passes;
  if (qprogressive_ac == Override::kOn) return ProgressivePassList::ByPrecision();
  if (progressive_ac == Override::kOn) return ProgressivePassList::ByFrequency();
  return {};
}

EncodingParams EncodingParams::ForAuxiliaryFrame() const {
  EncodingParams copy = *this;
  // The planes arrive at the size at which they are to be coded, so they must not be reduced
  // again.
  copy.resampling = copy.ec_resampling = 1;
  copy.already_downsampled = false;
  copy.noise = copy.dots = copy.patches = Override::kOff;
  copy.photon_noise_iso = 0.0f;
  copy.manual_noise.reset();
  copy.custom_splines = nullptr;
  copy.center_x = copy.center_y = -1;
  return copy;
}

}  // namespace vorn
