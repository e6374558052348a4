// What holds for all frames of an image: sample depth, extra channels, colour, animation.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vorn/base/status.h"
#include "vorn/headers/color_encoding.h"
#include "vorn/headers/fields.h"
#include "vorn/headers/size_header.h"

namespace vorn {

// Nits of a linear sample of 1, unless the image says otherwise.
inline constexpr float kDefaultIntensityTarget = 255.0f;

struct AnimationHeader : FieldBundle {
  AnimationHeader() { SetFieldDefaults(*this); }
  Status AcceptVisitor(FieldVisitor& visitor) override;

  // Ticks per second.
  uint32_t tps_numerator = 0;
  uint32_t tps_denominator = 0;
  // 0 is forever.
  uint32_t num_loops = 0;
  bool have_timecodes = false;
};

struct BitDepth : FieldBundle {
  BitDepth() { SetFieldDefaults(*this); }
  Status AcceptVisitor(FieldVisitor& visitor) override;

  friend bool operator==(const BitDepth& a, const BitDepth& b) {
    return a.bits_per_sample == b.bits_per_sample && a.exponent_bits == b.exponent_bits;
  }

  bool floating_point = false;
  uint32_t bits_per_sample = 0;
  // 0 for integer samples.
  uint32_t exponent_bits = 0;
};

enum class ExtraChannelType : uint32_t {
  kAlpha = 0,
  kDepth = 1,
  kSpotColor = 2,
  kSelectionMask = 3,
  kBlack = 4,
  kCfa = 5,
  kThermal = 6,
  kUnknown = 15,
  kOptional = 16,
};

bool IsValid(ExtraChannelType value);

struct ExtraChannelInfo : FieldBundle {
  ExtraChannelInfo() { SetFieldDefaults(*this); }
  Status AcceptVisitor(FieldVisitor& visitor) override;

  bool all_default = true;
  ExtraChannelType type{};
  BitDepth bit_depth;
  // The channel is coded at 1 / 2^dim_shift of the resolution, or less.
  uint32_t dim_shift = 0;
  std::string name;
  // The colours are premultiplied by this alpha channel.
  bool alpha_associated = false;
  // Red, green, blue and solidity.
  std::array<float, 4> spot_color{};
  uint32_t cfa_channel = 0;
};

struct ToneMappingHeader : FieldBundle {
  ToneMappingHeader() { SetFieldDefaults(*this); }
  Status AcceptVisitor(FieldVisitor& visitor) override;

  bool all_default = true;
  // Nits of a linear sample of 1.
  float intensity_target = 0;
  float min_nits = 0;
  // `linear_below` is a fraction of the display's peak, not nits.
  bool relative_to_max_display = false;
  float linear_below = 0;
};

struct ImageMetadata : FieldBundle {
  ImageMetadata() { SetFieldDefaults(*this); }
  Status AcceptVisitor(FieldVisitor& visitor) override;

  float IntensityTarget() const { return tone_mapping.intensity_target; }

  // 10000 nits for PQ, 1000 for HLG, else the default.
  void SetDefaultIntensityTarget();

  // The index of the first extra channel of that type.
  std::optional<size_t> FindExtraChannel(ExtraChannelType type) const;

  // Whether the orientation exchanges width and height.
  bool IsTransposed() const { return orientation > 4; }

  bool all_default = true;
  // 1 to 8, as in Exif.
  uint32_t orientation = 1;
  bool have_intrinsic_size = false;
  SizeHeader intrinsic_size;
  bool have_preview = false;
  PreviewHeader preview;
  bool have_animation = false;
  AnimationHeader animation;
  BitDepth bit_depth;
  bool modular_16_bit_buffers_suffice = false;
  // At most 4096.
  std::vector<ExtraChannelInfo> extra_channels;
  bool xyb_encoded = false;
  ColorEncoding color_encoding;
  ToneMappingHeader tone_mapping;
  uint64_t extensions = 0;

  // Not in the stream: makes a reader stop before the extensions.
  bool basic_info_only = false;

 private:
  Status VisitExtraFields(FieldVisitor& visitor, bool present);
  Status VisitExtraChannels(FieldVisitor& visitor);
};

}  // namespace vorn
