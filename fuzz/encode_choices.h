// The records and option values that the encoder is given: mostly valid, and small enough to be
// encoded in milliseconds.

#pragma once

#include <vorn/encode.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "choices.h"

namespace vorn::fuzz {

VornBasicInfo DrawBasicInfo(Choices& choices);
VornExtraChannelInfo DrawExtraChannelInfo(Choices& choices);
VornBlendInfo DrawBlendInfo(Choices& choices, const VornBasicInfo& info);
VornFrameHeader DrawFrameHeader(Choices& choices, const VornBasicInfo& info);
std::string DrawName(Choices& choices);

// The slower efforts are kept for the smaller frames.
int DrawEffort(Choices& choices, size_t xsize, size_t ysize, size_t num_channels);

// Any option but the effort.
struct OptionValue {
  VornOptionId id;
  bool is_float;
  int64_t value;
  float float_value;
};
OptionValue DrawOption(Choices& choices);

// Whether the option takes effect even in a lossless frame.
bool IsLossyStep(const OptionValue& option);

}  // namespace vorn::fuzz
