// Derives the options of a frame's Modular streams from its settings.

#pragma once

#include <cstddef>

#include "vorn/encoder/state/encoding_params.h"
#include "vorn/entropy/encode/entropy_coder_options.h"
#include "vorn/modular/encode/encode_options.h"

namespace vorn {

// Settles `params.squeeze`, and makes `params.modular` the options that every stream starts from.
void ChooseModularOptions(EncodingParams& params, size_t num_extra_channels, size_t num_streams);

EntropyCoderOptions ModularEntropyOptions(const EncodingParams& params, bool extra_lf_precision,
                                          bool streaming);

// The functions below take the settings after ChooseModularOptions.

// Group streams copy these.
ModularEncodeOptions GlobalStreamOptions(const EncodingParams& params, size_t group_dim,
                                         bool streaming);
ModularEncodeOptions LfStreamOptions(const EncodingParams& params, bool extra_precision);
ModularEncodeOptions AcMetadataStreamOptions(const EncodingParams& params, bool is_jpeg);

}  // namespace vorn
