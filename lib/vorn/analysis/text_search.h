// Finds small shapes that repeat on a flat background, such as the glyphs of a screenshot.

#pragma once

#include <cstddef>

#include "vorn/analysis/patch_candidate.h"
#include "vorn/base/parallel.h"
#include "vorn/base/plane.h"
#include "vorn/base/status.h"
#include "vorn/encoder/state/encoding_params.h"

namespace vorn {

// Searches the top-left `xsize` x `ysize` pixels. Every candidate occurs at least twice.
ValueOrStatus<PatchCandidates> SearchTextFeatures(const FloatImage& image, size_t xsize,
                                                  size_t ysize, bool is_xyb,
                                                  const EncodingParams& params,
                                                  RunnerHandle runner);

}  // namespace vorn
