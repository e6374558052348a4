// The samples of a frame, or of one region of it, on their way from the input to the coders.

#pragma once

#include <cstddef>
#include <vector>

#include "vorn/base/plane.h"

namespace vorn {

struct FramePlanes {
  FloatImage color;
  std::vector<FloatPlane> extra_channels;
  // Where the region starts in all of the planes, which may hold a border around it.
  size_t x0 = 0;
  size_t y0 = 0;
};

}  // namespace vorn
