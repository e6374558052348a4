// Tells the flat background of a screenshot-like image from what is drawn on it.

#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "vorn/analysis/patch_candidate.h"
#include "vorn/base/parallel.h"
#include "vorn/base/plane.h"
#include "vorn/base/status.h"

namespace vorn {

using PixelColor = std::array<float, 3>;

// The part of an image that is searched, and how its colours are compared.
struct SearchedImage {
  PixelColor ColorAt(PixelPosition p) const {
    return {planes.Row(0, p.y)[p.x], planes.Row(1, p.y)[p.x], planes.Row(2, p.y)[p.x]};
  }

  float Distance(const PixelColor& a, const PixelColor& b) const {
    return std::abs(a[0] - b[0]) * color_weights[0] + std::abs(a[1] - b[1]) * color_weights[1] +
           std::abs(a[2] - b[2]) * color_weights[2];
  }

  // Calls visit(position) for the up to eight neighbours, column by column.
  template <typename Visitor>
  Status ForEachNeighbour(PixelPosition p, const Visitor& visit) const {
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        // Stepping off the left or the top wraps to a large value.
        const PixelPosition next = {p.x + dx, p.y + dy};
        if ((dx != 0 || dy != 0) && next.x < xsize && next.y < ysize) VORN_TRY(visit(next));
      }
    }
    return Status::Ok();
  }

  const FloatImage& planes;
  size_t xsize;
  size_t ysize;
  PixelColor color_weights;
};

// One byte per 4x4 block: 1 where the block, and nearly all around it, has a single colour.
ValueOrStatus<BytePlane> MarkScreenshotLikeBlocks(const SearchedImage& image, RunnerHandle runner);

class FlatBackground {
 public:
  // Floods outwards from the marked blocks, over pixels of a similar colour.
  static ValueOrStatus<FlatBackground> Grow(const SearchedImage& image, const BytePlane& blocks);

  // 1 for the background.
  const BytePlane& mask() const { return mask_; }
  bool Contains(PixelPosition p) const { return mask_.Row(p.y)[p.x] != 0; }

  // The pixel of a marked block from which the flood reached `p`, whose colour it stands for.
  PixelPosition SourceOf(PixelPosition p) const {
    const Offset offset = to_source_.Row(p.y)[p.x];
    return {p.x + offset.dx, p.y + offset.dy};
  }

 private:
  struct Offset {
    int8_t dx;
    int8_t dy;
  };
  using Frontier = ManagedVector<PixelPosition>;

  Status Seed(const SearchedImage& image, const BytePlane& blocks, Frontier* reached);
  Status SpreadFrom(const SearchedImage& image, PixelPosition pixel, Frontier* reached);

  BytePlane mask_;
  ImagePlane<Offset> to_source_;
};

}  // namespace vorn
