/*
 * Derives the frame header's X and B matrix scales from the secondary distance and from the
 * steepest colour steps inside a rectangle. One pass over the samples gathers three maxima, and
 * two ladders of thresholds turn them into small integers. When the speed tier lies above that of
 * effort 7 the pass is skipped. The edges then stay 0, so X follows the distance alone and B stays
 * at 2.
 */
#include "vorn/encoder/frame/matrix_scales.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vorn {
namespace {

// The largest steps between neighbouring pixels.
struct ColorEdges {
  float x = 0.0f;
  float b_minus_y = 0.0f;
  // Steps of B, weighted by how far blue stands out from the luminance that would mask it.
  float exposed_blue = 0.0f;
};

ColorEdges MeasureColorEdges(const FloatImage& xyb, const Rect& rect) {
  ColorEdges edges;
  for (size_t row = 1; row < rect.ysize; ++row) {
    const float* const x = rect.Row(xyb[0], row);
    const float* const y = rect.Row(xyb[1], row);
    const float* const b = rect.Row(xyb[2], row);
    const float* const x_above = rect.Row(xyb[0], row - 1);
    const float* const y_above = rect.Row(xyb[1], row - 1);
    const float* const b_above = rect.Row(xyb[2], row - 1);
    // Row 0 and column 0 serve just as neighbours of later pixels, so a rectangle one pixel wide
    // or high reports no edges.
    for (size_t i = 1; i < rect.xsize; ++i) {
      edges.x = std::max({edges.x, std::abs(x[i] - x[i - 1]), std::abs(x[i] - x_above[i])});

      const float blue = b[i] - y[i];
      edges.b_minus_y = std::max({edges.b_minus_y, std::abs(blue - (b[i - 1] - y[i - 1])),
                                  std::abs(blue - (b_above[i] - y_above[i]))});

      // Where blue does not stand out, the product is not positive and changes nothing.
      const float exposure = static_cast<float>(double{b[i]} - 1.2 * double{y[i]});
      const float step = std::abs(b[i] - b[i - 1]) + std::abs(b[i] - b_above[i]);
      edges.exposed_blue = std::max(edges.exposed_blue, step * exposure);
    }
  }
  return edges;
}

uint32_t ChooseXScale(float distance, double edge) {
  uint32_t scale = 3;
  // Each threshold passed adds one: a distance of 6 exceeds 2.5 and 5.5 and gives 5. Edges can
  // raise the result to 5 at most, while the distance alone can reach 6.
  for (const float threshold : {2.5f, 5.5f, 9.5f}) scale += distance > threshold;
  const uint32_t for_edges = edge >= 0.026 ? 5 : edge >= 0.022 ? 4 : 3;
  return std::max(scale, for_edges);
}

uint32_t ChooseBScale(double edge, double exposed_blue) {
  const uint32_t exposed = exposed_blue >= 0.13 ? 1 : 0;
  // Exposed blue counts only together with an edge above 0.28: an edge of 0.35 with exposed blue
  // of 0.2 gives 3 + 1 = 4.
  if (edge > 0.38) return 4 + exposed;
  if (edge > 0.33) return 3 + exposed;
  return edge > 0.28 ? 2 + exposed : 2;
}

}  // namespace

void ChooseQuantMatrixScales(const EncodingParams& params, const FloatImage& xyb, const Rect& rect,
                             FrameHeader& header) {
  const ColorEdges edges =
      params.speed_tier <= SpeedTierOfEffort(7) ? MeasureColorEdges(xyb, rect) : ColorEdges();
  header.x_qm_scale = ChooseXScale(params.secondary_distance, edges.x);
  header.b_qm_scale = ChooseBScale(edges.b_minus_y, edges.exposed_blue);
}

}  // namespace vorn
