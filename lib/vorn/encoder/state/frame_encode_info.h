// What a frame is and where it goes, as opposed to how it is compressed.

#pragma once

#include <vorn/pixel_format.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vorn/headers/frame_header.h"

namespace vorn {

// Holds the source of the encoder's patches, which no frame can be blended onto. The other slots
// are the application's.
inline constexpr uint32_t kPatchSlot = kNumReferenceSlots - 1;

// The size of a cropped frame is that of its FrameInput.
struct FrameEncodeInfo {
  FrameType frame_type = FrameType::kRegular;
  uint32_t lf_level = 0;
  bool is_last = true;
  bool is_preview = false;
  uint32_t save_as_reference = 0;
  bool save_before_color_transform = false;

  // The input is in the image's colour encoding, with one channel for grey. When false it is three
  // channels that are already in the frame's colour transform.
  bool uses_image_channels = true;
  VornBitDepth bit_depth{};

  int32_t crop_x0 = 0;
  int32_t crop_y0 = 0;

  // `blend_mode` only counts when `blends` is set.
  bool blends = false;
  BlendMode blend_mode = BlendMode::kBlend;
  uint32_t blend_source = 1;
  bool blend_clamp = true;
  // An index into the extra channels, or -1 for the first alpha channel.
  int32_t blend_alpha = -1;
  // Extra channels beyond its end follow the colour channels.
  std::vector<BlendingInfo> ec_blending;

  uint32_t duration = 0;
  uint32_t timecode = 0;
  std::string name;
};

}  // namespace vorn
