#include "vorn/encoder/frame/invisible_color.h"

#include <cstddef>

namespace vorn {
namespace {

// Visible neighbours count double. The left and upper right ones count even when invisible: they
// have been replaced already, and carry the colour into the middle of large transparent areas.
float MeanOfNeighbours(const FloatPlane& plane, const FloatPlane& alpha, size_t x, size_t y) {
  float sum = 0.0f;
  float total_weight = 0.0f;
  const auto add = [&](size_t nx, size_t ny, float weight) {
    sum += weight * plane.Row(ny)[nx];
    total_weight += weight;
  };
  const auto add_if_visible = [&](size_t nx, size_t ny, float weight) {
    if (alpha.Row(ny)[nx] > 0.0f) add(nx, ny, weight);
  };

  const bool has_above = y > 0;
  const bool has_below = y + 1 < plane.ysize();
  if (x > 0) add(x - 1, y, alpha.Row(y)[x - 1] > 0.0f ? 2.0f : 1.0f);
  if (x + 1 < plane.xsize()) {
    if (has_above) add(x + 1, y - 1, 1.0f);
    add_if_visible(x + 1, y, 2.0f);
    if (has_above) add_if_visible(x + 1, y - 1, 2.0f);
    if (has_below) add_if_visible(x + 1, y + 1, 2.0f);
  }
  if (has_above) add_if_visible(x, y - 1, 2.0f);
  if (has_below) add_if_visible(x, y + 1, 2.0f);
  return total_weight > 1.0f ? sum / total_weight : sum;
}

}  // namespace

void ReplaceInvisibleColor(FloatImage& image, const FloatPlane& alpha, bool lossless) {
  VORN_ASSERT(SameSize(image, alpha));
  for (size_t y = 0; y < image.ysize(); ++y) {
    const float* const alpha_row = alpha.Row(y);
    for (size_t x = 0; x < image.xsize(); ++x) {
      if (alpha_row[x] != 0.0f) continue;
      for (FloatPlane& plane : image) {
        plane.Row(y)[x] = lossless ? 0.0f : MeanOfNeighbours(plane, alpha, x, y);
      }
    }
  }
}

}  // namespace vorn
