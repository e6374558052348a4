// The settings that one frame is encoded with.

#pragma once

#include <vorn/encode.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "vorn/base/speed_tier.h"
#include "vorn/base/status.h"
#include "vorn/encoder/state/progressive_passes.h"
#include "vorn/frame/features/noise.h"
#include "vorn/headers/frame_header.h"
#include "vorn/modular/encode/encode_options.h"
#include "vorn/modular/ma_tree.h"

namespace vorn {

class SplineSet;

// A feature that the application may force, forbid, or leave to the encoder.
enum class Override : int8_t { kAuto = -1, kOff = 0, kOn = 1 };

constexpr bool ApplyOverride(Override setting, bool automatic) {
  return setting == Override::kAuto ? automatic : setting == Override::kOn;
}

// The smallest distance other than 0.
inline constexpr float kMinDistance = 0.001f;

// A value type. In the numeric members, -1 leaves the choice to the encoder.
struct EncodingParams {
  // Gives the distances and resampling factors their concrete values.
  void Normalize();

  // Whether everything that the frame codes as Modular channels is exact. For a VarDCT frame
  // those are the extra channels.
  bool ModularPartIsLossless() const;
  bool IsLosslessModular() const { return modular_mode && ModularPartIsLossless(); }

  // The values that VornEncoderSetFrameLossless stands for.
  void SetLossless();

  // Whether the decoder is asked to filter, enlarge or add grain to what the frame codes, as no
  // lossless frame may be.
  bool AltersCodedSamples() const;

  float ExtraChannelDistance(size_t index) const;

  ProgressivePassList MakePassList() const;

  // A copy to start from for an LF or patch reference frame: at full resolution, and without the
  // noise, features, and group order centre that belong to the main frame.
  EncodingParams ForAuxiliaryFrame() const;

  float distance = 1.0f;
  // One per extra channel; a negative value stands for `distance`.
  std::vector<float> ec_distances;
  // The distance as requested, before Normalize traded some of it for resampling.
  float secondary_distance = -1.0f;
  bool no_perceptual_tuning = false;
  SpeedTier speed_tier = SpeedTierOfEffort(7);
  // 0 to 4: how much density is given up for faster decoding.
  int32_t decoding_speed_tier = 0;
  ColorTransform color_transform = ColorTransform::kXyb;
  bool modular_mode = false;
  int32_t group_size_shift = -1;
  int32_t codestream_level = -1;
  // 0 never encodes region by region; 1 to 3 do whenever the frame allows it.
  int32_t streaming = -1;

  int32_t resampling = -1;
  int32_t ec_resampling = -1;
  bool already_downsampled = false;
  Override keep_invisible = Override::kAuto;

  Override noise = Override::kAuto;
  float photon_noise_iso = 0.0f;
  Override dots = Override::kAuto;
  Override patches = Override::kAuto;
  Override gabor_smoothing = Override::kAuto;
  int32_t epf = -1;

  // AC passes by frequency, and by precision.
  Override progressive_ac = Override::kAuto;
  Override qprogressive_ac = Override::kAuto;
  int32_t lf_frame_levels = -1;
  // Automatic means on.
  Override center_first = Override::kAuto;
  int32_t center_x = -1;
  int32_t center_y = -1;

  ModularEncodeOptions modular;
  Override squeeze = Override::kAuto;
  int32_t rct = -1;
  float global_palette_percent = 95.0f;
  float group_palette_percent = 80.0f;
  int32_t palette_colors = 1024;
  bool lossy_palette = false;

  bool jpeg_chroma_from_luma = true;
  bool jpeg_compress_boxes = true;
  bool jpeg_keep_exif = true;
  bool jpeg_keep_xmp = true;
  bool jpeg_keep_jumbf = true;
  int32_t brotli_effort = -1;

  VornDebugImageCallback debug_image = nullptr;
  void* debug_image_opaque = nullptr;

  // No public function sets the rest. The pointers are not owned.

  // Bounds the error of each sample, per XYB channel, in place of the perceptual distance.
  bool max_error_mode = false;
  std::array<float, 3> max_error{};
  float ac_rescale = 1.0f;
  std::optional<NoiseIntensityTable> manual_noise;
  // What lossy Modular multiplies X, Y and B by.
  std::optional<std::array<float, 3>> manual_xyb_factors;
  const ProgressivePassList* custom_progressive_passes = nullptr;
  const SplineSet* custom_splines = nullptr;
  const MaTree* custom_tree = nullptr;
};

}  // namespace vorn
