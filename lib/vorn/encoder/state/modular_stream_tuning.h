// The choices that each group's Modular stream makes for itself. All take the settings as the
// global image left them, and do nothing where those rule the search out.

#pragma once

#include "vorn/base/parallel.h"
#include "vorn/base/status.h"
#include "vorn/encoder/state/encoding_params.h"
#include "vorn/modular/encode/encode_options.h"
#include "vorn/modular/modular_image.h"

namespace vorn {

Status TryGroupPalettes(const EncodingParams& params, ModularImage& image);

// Applies the cheapest of the likely RCTs to the first three channels.
Status ApplyBestRct(const EncodingParams& params, ModularImage& image, RunnerHandle runner);

Status ChooseWeightedParameterSet(const EncodingParams& params, const ModularImage& image,
                                  ModularEncodeOptions& options);

}  // namespace vorn
