// What the application has said about the frames that it is going to add.

#pragma once

#include <vorn/encode.h>

#include <cstddef>
#include <string>
#include <vector>

#include "vorn/base/encoder_stats.h"
#include "vorn/encoder/state/encoding_params.h"
#include "vorn/encoder/state/frame_encode_info.h"

namespace vorn {

// A value type: every queued frame has its own copy.
struct FrameSettings {
  // Whether every blend record names a mode, a slot and an alpha channel that exist.
  bool HasValidBlending(size_t num_extra_channels) const;

  // Whether the frame simply replaces the canvas and is not saved in a slot of its choice.
  bool IsPlainLayer() const;

  // Whether some of what `slot` holds may show through the frame.
  bool BlendsOnto(uint32_t slot) const;

  FrameEncodeInfo MakeEncodeInfo(const ImageMetadata& metadata, bool is_last) const;

  // Whether a lossless frame would decode to anything but its input.
  bool BreaksLossless() const { return lossless && params.AltersCodedSamples(); }

  bool lossless = false;
  EncodingParams params;
  VornFrameHeader header{};
  std::vector<VornBlendInfo> ec_blend_infos;
  std::string name;
  VornBitDepth bit_depth{};
  bool index_frame = false;
  EncoderStatsRecord* stats = nullptr;
};

bool IsValidBlendInfo(const VornBlendInfo& info, size_t num_extra_channels);

}  // namespace vorn

struct VornEncoderFrameSettings {
  VornEncoder* owner;
  vorn::FrameSettings values;
};

struct VornEncoderStats {
  vorn::EncoderStatsRecord record;
};
