// Hides the steps that quantisation leaves in flat parts of the LF image.

#pragma once

#include <array>

#include "vorn/base/parallel.h"
#include "vorn/base/plane.h"
#include "vorn/base/rect.h"
#include "vorn/base/status.h"

namespace vorn {

// Blurs each value with its eight neighbours: fully where that moves it by at most half of a
// quantisation step in every channel, and not at all from three quarters on. The outermost rows
// and columns stay as they are, and on failure the whole image does.
Status SmoothDcAdaptively(const std::array<float, 3>& lf_steps, RunnerHandle runner,
                          FloatImage* lf);

// The same for the blocks of `rect` alone, from `lf` into `smoothed`, which has the size of `lf`.
// It reads `lf` one block around `rect`, and a vector beyond, and writes nothing outside `rect`; so
// rectangles that tile the image may be smoothed in any order, and at once.
void SmoothLfRect(const std::array<float, 3>& lf_steps, const FloatImage& lf, const Rect& rect,
                  FloatImage* smoothed);

}  // namespace vorn
