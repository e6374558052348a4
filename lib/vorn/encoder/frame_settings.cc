/*
 * Checks the blend records in a frame's settings, answers questions about how the frame covers the
 * canvas, and turns the settings into the encoder's own FrameEncodeInfo. The conversion casts
 * blend modes without checking them, so HasValidBlending has to pass first, against the channel
 * count of the image that the frame goes into.
 */
#include "vorn/encoder/frame_settings.h"

#include <algorithm>

namespace vorn {
namespace {

BlendingInfo ToBlendingInfo(const VornBlendInfo& given) {
  BlendingInfo info;
  info.mode = static_cast<BlendMode>(given.blend_mode);
  info.source = given.source;
  info.alpha_channel = given.alpha;
  info.clamp = given.clamp != 0;
  return info;
}

}  // namespace

// An alpha of 0 passes even without extra channels, so an untouched index is no error. With two
// extra channels, 0 and 1 pass and 2 fails.
bool IsValidBlendInfo(const VornBlendInfo& info, size_t num_extra_channels) {
  return info.blend_mode >= VORN_BLEND_REPLACE && info.blend_mode <= VORN_BLEND_MULTIPLY &&
         info.source < kNumReferenceSlots && (info.alpha == 0 || info.alpha < num_extra_channels);
}

bool FrameSettings::HasValidBlending(size_t num_extra_channels) const {
  const auto valid = [=](const VornBlendInfo& info) {
    return IsValidBlendInfo(info, num_extra_channels);
  };
  return valid(header.layer.blend_info) &&
         std::all_of(ec_blend_infos.begin(), ec_blend_infos.end(), valid);
}

bool FrameSettings::IsPlainLayer() const {
  const auto replaces = [](const VornBlendInfo& info) {
    return info.blend_mode == VORN_BLEND_REPLACE;
  };
  const VornFrameLayer& layer = header.layer;
  return !layer.have_crop && layer.save_as_reference == 0 && replaces(layer.blend_info) &&
         std::all_of(ec_blend_infos.begin(), ec_blend_infos.end(), replaces);
}

// A frame without a crop still counts as not covering the canvas if its offsets are nonzero.
bool FrameSettings::BlendsOnto(uint32_t slot) const {
  const VornFrameLayer& layer = header.layer;
  const bool replaces_canvas = !layer.have_crop && layer.crop_x0 == 0 && layer.crop_y0 == 0 &&
                               layer.blend_info.blend_mode == VORN_BLEND_REPLACE;
  const auto names_slot = [=](const VornBlendInfo& info) { return info.source == slot; };
  return !replaces_canvas &&
         (names_slot(layer.blend_info) ||
          std::any_of(ec_blend_infos.begin(), ec_blend_infos.end(), names_slot));
}

// The caller decides is_last; the header's own flag is not read here.
FrameEncodeInfo FrameSettings::MakeEncodeInfo(const ImageMetadata& metadata, bool is_last) const {
  const VornFrameLayer& layer = header.layer;
  FrameEncodeInfo info;
  info.is_last = is_last;
  info.bit_depth = bit_depth;
  info.name = name;
  info.save_as_reference = layer.save_as_reference;
  info.crop_x0 = layer.crop_x0;
  info.crop_y0 = layer.crop_y0;
  // Without animation, both fields keep the defaults of FrameEncodeInfo, whatever the header says.
  if (metadata.have_animation) {
    info.duration = header.duration;
    info.timecode = header.timecode;
  }

  const BlendingInfo color = ToBlendingInfo(layer.blend_info);
  info.blends = color.mode != BlendMode::kReplace;
  info.blend_mode = color.mode;
  info.blend_source = color.source;
  info.blend_alpha = static_cast<int32_t>(color.alpha_channel);
  info.blend_clamp = color.clamp;
  // Channels past the end of the list follow the colour's record: with three channels and one
  // record, channels 1 and 2 do.
  for (size_t i = 0; i < metadata.extra_channels.size(); ++i) {
    info.ec_blending.push_back(i < ec_blend_infos.size() ? ToBlendingInfo(ec_blend_infos[i])
                                                         : color);
  }
  return info;
}

}  // namespace vorn
