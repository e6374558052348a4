// The three channels of one varblock in the frequency domain: the working storage of the searches
// and of quantisation.

#pragma once

#include <cstddef>

#include "vorn/base/plane.h"
#include "vorn/base/rect.h"
#include "vorn/frame/vardct/block_transform.h"
#include "vorn/frame/vardct/transform_kind.h"
#include "vorn/vardct_enc/tile_grid.h"

namespace vorn {

// The pixels being coded. Block (0, 0) is at the origin of `rect`.
struct XybRegion {
  const float* BlockPixels(size_t c, size_t bx, size_t by) const {
    return rect.Row(image[c], by * kBlockDim) + bx * kBlockDim;
  }

  const FloatImage& image;
  Rect rect;
};

// Has room for any kind that the encoder chooses.
class VarblockCoefficients {
 public:
  void Transform(const XybRegion& region, size_t bx, size_t by, TransformKind kind) {
    VORN_ASSERT(CoefficientCount(kind) <= kCoefficientsPerTile);
    count_ = CoefficientCount(kind);
    for (size_t c = 0; c < 3; ++c) {
      ForwardBlockTransform(kind, region.BlockPixels(c, bx, by), region.image.stride(), Channel(c),
                            Spare(0));
    }
  }

  float* Channel(size_t c) { return values_ + c * count_; }
  const float* Channel(size_t c) const { return values_ + c * count_; }

  // Three further blocks of the same size, which Transform overwrites.
  float* Spare(size_t index) { return Channel(3 + index); }

 private:
  // Packed to the current size, so that small varblocks stay within a few cache lines.
  alignas(SimdVectorBytes()) float values_[6 * kCoefficientsPerTile];
  size_t count_;
};

}  // namespace vorn
