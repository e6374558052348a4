// Finds isolated dots a few pixels across, such as stars, which are expensive for block transforms.

#pragma once

#include "vorn/analysis/patch_candidate.h"
#include "vorn/base/parallel.h"
#include "vorn/base/plane.h"
#include "vorn/base/status.h"

namespace vorn {

// Searches the top-left `xsize` x `ysize` pixels for at most 100 dots that a Gaussian ellipse
// explains well. Samples that are not finite can make it fail.
ValueOrStatus<PatchCandidates> DetectDots(const FloatImage& xyb, size_t xsize, size_t ysize,
                                          RunnerHandle runner);

}  // namespace vorn
