// The public functions that create and fill frame settings.

#include <vorn/encode.h>

#include <algorithm>
#include <string_view>

#include "vorn/encoder/encoder.h"
#include "vorn/encoder/log_message.h"
#include "vorn/headers/fields.h"

namespace {

constexpr float kSmallestDistance = 0.01f;
constexpr float kLargestDistance = 25.0f;

// NaN fails both comparisons, so it is refused as well.
bool IsValidDistance(float distance) { return distance >= 0 && distance <= kLargestDistance; }

// Zero and the -1 of extra channels pass through unchanged, while 0.004 becomes 0.01.
float RaiseTinyDistance(float distance) {
  return distance > 0 ? std::max(distance, kSmallestDistance) : distance;
}

// This is the count at the time of the call, so it follows later changes to the basic info.
size_t NumExtraChannels(const VornEncoderFrameSettings* settings) {
  return settings->owner->job.image.NumExtraChannels();
}

VornEncoderStatus Misuse(const VornEncoderFrameSettings* settings) {
  return settings->owner->Report(VORN_ENC_ERR_MISUSE);
}

}  // namespace

// The encoder's job owns the new settings and the caller gets a plain pointer, or null if the
// allocation fails. The values of a source are copied, so later changes to either do not reach the
// other.
VornEncoderFrameSettings* VornEncoderFrameSettingsCreate(VornEncoder* enc,
                                                         const VornEncoderFrameSettings* source) {
  auto settings = vorn::MakeManaged<VornEncoderFrameSettings>(
      enc->memory, enc, source != nullptr ? source->values : vorn::FrameSettings());
  if (settings == nullptr) return nullptr;
  // A source may carry a list made for another channel count. Entries that are added here start at
  // 0.
  settings->values.params.ec_distances.resize(enc->job.image.NumExtraChannels());
  return enc->job.frame_settings.emplace_back(std::move(settings)).get();
}

VornEncoderStatus VornEncoderSetFrameLossless(VornEncoderFrameSettings* settings,
                                              VORN_BOOL lossless) {
  // Both conditions matter only when lossless is switched on; switching it off succeeds in either
  // case.
  const bool cannot_be_exact =
      settings->owner->job.image.IsXyb() || settings->values.params.AltersCodedSamples();
  if (lossless && cannot_be_exact) return Misuse(settings);
  settings->values.lossless = lossless != 0;
  return VORN_ENC_SUCCESS;
}

VornEncoderStatus VornEncoderSetFrameDistance(VornEncoderFrameSettings* settings, float distance) {
  if (!IsValidDistance(distance)) return Misuse(settings);
  settings->values.params.distance = RaiseTinyDistance(distance);
  return VORN_ENC_SUCCESS;
}

VornEncoderStatus VornEncoderSetExtraChannelDistance(VornEncoderFrameSettings* settings,
                                                     size_t index, float distance) {
  if (index >= NumExtraChannels(settings)) return Misuse(settings);
  // -1 is the one negative value let through, and it is stored as it is.
  if (distance != -1 && !IsValidDistance(distance)) return Misuse(settings);
  std::vector<float>& distances = settings->values.params.ec_distances;
  // Settings made before the basic info have a list that is too short for the channels declared
  // since.
  if (index >= distances.size()) distances.resize(NumExtraChannels(settings));
  distances[index] = RaiseTinyDistance(distance);
  return VORN_ENC_SUCCESS;
}

// Quality 90 gives 0.1 + 10 * 0.09 = 1. The line and the curve below it meet at quality 30, where
// both give 6.4, and the curve reaches 25, the largest distance allowed, at quality 0. A negative
// quality gives more than that, which VornEncoderSetFrameDistance refuses.
float VornEncoderDistanceFromQuality(float quality) {
  if (quality >= 100) return 0;
  if (quality >= 30) return static_cast<float>(0.1 + double{100 - quality} * 0.09);
  const double q = quality;
  return static_cast<float>(0.017666666666666667 * q * q - 1.15 * q + 25);
}

void VornEncoderInitFrameHeader(VornFrameHeader* header) {
  *header = {};
  header->is_last = VORN_TRUE;
}

void VornEncoderInitBlendInfo(VornBlendInfo* blend_info) { *blend_info = {}; }

// Only the colour's blend record is checked, as the header holds no others. The name is cleared,
// so VornEncoderSetFrameName has to come after this call.
VornEncoderStatus VornEncoderSetFrameHeader(VornEncoderFrameSettings* settings,
                                            const VornFrameHeader* header) {
  if (!vorn::IsValidBlendInfo(header->layer.blend_info, NumExtraChannels(settings))) {
    return Misuse(settings);
  }
  settings->values.header = *header;
  settings->values.name.clear();
  return VORN_ENC_SUCCESS;
}

VornEncoderStatus VornEncoderSetExtraChannelBlendInfo(VornEncoderFrameSettings* settings,
                                                      size_t index,
                                                      const VornBlendInfo* blend_info) {
  const size_t count = NumExtraChannels(settings);
  if (index >= count || !vorn::IsValidBlendInfo(*blend_info, count)) return Misuse(settings);
  // The other channels get zeroed records if they had none, and from then on MakeEncodeInfo uses
  // those instead of the colour's record.
  settings->values.ec_blend_infos.resize(count);
  settings->values.ec_blend_infos[index] = *blend_info;
  return VORN_ENC_SUCCESS;
}

VornEncoderStatus VornEncoderSetFrameName(VornEncoderFrameSettings* settings, const char* name) {
  // Null stands for an empty name, which removes an earlier one. The limit counts bytes, not
  // characters.
  const std::string_view text = name != nullptr ? name : "";
  if (text.size() > vorn::kMaxNameLength) return Misuse(settings);
  settings->values.name = text;
  return VORN_ENC_SUCCESS;
}

VornEncoderStatus VornEncoderSetFrameBitDepth(VornEncoderFrameSettings* settings,
                                              const VornBitDepth* bit_depth) {
  // This refusal returns its status directly, without passing through the encoder's Report as
  // Misuse does.
  if (bit_depth->type != VORN_BIT_DEPTH_FROM_PIXEL_FORMAT &&
      bit_depth->type != VORN_BIT_DEPTH_FROM_CODESTREAM) {
    vorn::LogMessage(
        "%s:%d: Only VORN_BIT_DEPTH_FROM_PIXEL_FORMAT and VORN_BIT_DEPTH_FROM_CODESTREAM is "
        "implemented for input buffers.\n",
        vorn::kLogSource, 2676);
    return VORN_ENC_ERROR;
  }
  settings->values.bit_depth = *bit_depth;
  return VORN_ENC_SUCCESS;
}

// The pointer is kept as given and is copied along with the settings, so what it refers to has to
// outlive their use.
void VornEncoderSetDebugImageCallback(VornEncoderFrameSettings* settings,
                                      VornDebugImageCallback callback, void* opaque) {
  settings->values.params.debug_image = callback;
  settings->values.params.debug_image_opaque = opaque;
}
