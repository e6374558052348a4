/*
 * Pads images to whole blocks and shrinks planes by averaging boxes; downsampling an image runs
 * the plane version per channel, which allocates and then fills through DownsamplePlaneInto.
 */
#include "vorn/base/plane_ops.h"

#include "vorn/base/integer_math.h"

namespace vorn {
namespace {

// Rounding up to blocks of 8 adds at most 7 samples, so this leaves room for them.
constexpr size_t kSpareSamples = 8;

float Mean(const FloatPlane& plane, const Rect& box) {
  float sum = 0;
  for (size_t y = 0; y < box.ysize; ++y) {
    const float* row = box.Row(plane, y);
    for (size_t x = 0; x < box.xsize; ++x) sum += row[x];
  }
  return sum / static_cast<float>(box.xsize * box.ysize);
}

}  // namespace

Status PadThreePlaneImageToBlocks(FloatImage* image, size_t block_size) {
  VORN_REQUIRE(!image->empty());
  const size_t xsize = image->xsize();
  const size_t ysize = image->ysize();
  VORN_TRY(image->SetSize(RoundUpTo(xsize, block_size), RoundUpTo(ysize, block_size)));
  for (FloatPlane& plane : *image) {
    for (size_t y = 0; y < ysize; ++y) {
      float* row = plane.Row(y);
      std::fill(row + xsize, row + plane.xsize(), row[xsize - 1]);
    }
    // The row copied here is already widened, so the new corner repeats the last sample of the
    // last row.
    for (size_t y = ysize; y < plane.ysize(); ++y) {
      std::copy_n(plane.Row(ysize - 1), plane.xsize(), plane.Row(y));
    }
  }
  return Status::Ok();
}

Status DownsamplePlaneInto(const FloatPlane& from, size_t factor, FloatPlane* to) {
  VORN_REQUIRE(factor > 1);
  VORN_TRY(to->SetSize(DivCeil(from.xsize(), factor), DivCeil(from.ysize(), factor)));
  for (size_t y = 0; y < to->ysize(); ++y) {
    float* row = to->Row(y);
    for (size_t x = 0; x < to->xsize(); ++x) {
      // Width 10 at factor 4 gives 3 columns, the last box being clipped to columns 8 and 9. A box
      // starts inside the plane, so Mean does not divide by zero.
      const Rect box{x * factor, y * factor, factor, factor};
      row[x] = Mean(from, box.ClippedTo(from.xsize(), from.ysize()));
    }
  }
  return Status::Ok();
}

ValueOrStatus<FloatPlane> DownsamplePlane(const FloatPlane& from, size_t factor) {
  VORN_REQUIRE(factor > 1);
  VORN_TRY_ASSIGN(FloatPlane to,
                  FloatPlane::Create(from.memory(), DivCeil(from.xsize(), factor) + kSpareSamples,
                                     DivCeil(from.ysize(), factor) + kSpareSamples));
  // Brings the visible size down to the real one; the spare samples stay allocated.
  VORN_TRY(DownsamplePlaneInto(from, factor, &to));
  return to;
}

ValueOrStatus<FloatImage> DownsampleThreePlaneImage(const FloatImage& from, size_t factor) {
  FloatImage to;
  for (size_t c = 0; c < 3; ++c) {
    VORN_TRY_ASSIGN(to[c], DownsamplePlane(from[c], factor));
  }
  return to;
}

}  // namespace vorn
