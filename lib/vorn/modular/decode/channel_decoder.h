// Decodes the samples of a stream's channels, each by the simplest loop that its tree allows.

#pragma once

#include <cstddef>

#include "vorn/base/bit_reader.h"
#include "vorn/entropy/decode/symbol_reader.h"
#include "vorn/modular/decode/modular_code.h"
#include "vorn/modular/group_header.h"
#include "vorn/modular/modular_image.h"

namespace vorn {

// What the channels of one stream share.
struct ChannelSource {
  BitReader& bits;
  SymbolReader& symbols;
  const ModularCode& code;
  const WeightedPredictorParams& weighted_params;
  size_t stream_index;
};

// The channel is not empty and has its plane. The caller checks for the end of the input.
Status DecodeModularChannel(const ChannelSource& source, ModularImage& image, size_t channel);

}  // namespace vorn
