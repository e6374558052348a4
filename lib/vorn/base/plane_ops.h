// Whole-plane operations: filling, copying, padding and box downsampling.

#pragma once

#include <algorithm>
#include <cstring>

#include "vorn/base/plane.h"

namespace vorn {

template <typename T>
void FillPlaneRect(typename ImagePlane<T>::Sample value, const Rect& rect, ImagePlane<T>* plane) {
  VORN_ASSERT(rect.FitsIn(plane->xsize(), plane->ysize()));
  if (rect.empty()) return;
  for (size_t y = 0; y < rect.ysize; ++y) std::fill_n(rect.Row(*plane, y), rect.xsize, value);
}

template <typename T>
void FillPlane(typename ImagePlane<T>::Sample value, ImagePlane<T>* plane) {
  FillPlaneRect(value, Rect::Of(*plane), plane);
}

template <typename T>
void ZeroFillPlane(ImagePlane<T>* plane) {
  if (plane->empty()) return;
  for (size_t y = 0; y < plane->ysize(); ++y) {
    std::memset(plane->Row(y), 0, plane->xsize() * sizeof(T));
  }
}

template <typename T>
void ZeroFillThreePlaneImage(ThreePlaneImage<T>* image) {
  for (ImagePlane<T>& plane : *image) ZeroFillPlane(&plane);
}

// Fails, writing nothing, if the rectangles differ in size or reach outside their planes.
template <typename T>
Status CopyPlaneRect(const Rect& from_rect, const ImagePlane<T>& from, const Rect& to_rect,
                     ImagePlane<T>* to) {
  VORN_REQUIRE(from_rect.xsize == to_rect.xsize && from_rect.ysize == to_rect.ysize);
  VORN_REQUIRE(from_rect.FitsIn(from.xsize(), from.ysize()));
  VORN_REQUIRE(to_rect.FitsIn(to->xsize(), to->ysize()));
  if (to_rect.empty()) return Status::Ok();
  for (size_t y = 0; y < to_rect.ysize; ++y) {
    std::memcpy(to_rect.Row(*to, y), from_rect.Row(from, y), to_rect.xsize * sizeof(T));
  }
  return Status::Ok();
}

template <typename T>
Status CopyPlane(const ImagePlane<T>& from, ImagePlane<T>* to) {
  return CopyPlaneRect(Rect::Of(from), from, Rect::Of(*to), to);
}

template <typename T>
Status CopyThreePlaneImageRect(const Rect& from_rect, const ThreePlaneImage<T>& from,
                               const Rect& to_rect, ThreePlaneImage<T>* to) {
  for (size_t c = 0; c < 3; ++c) VORN_TRY(CopyPlaneRect(from_rect, from[c], to_rect, &(*to)[c]));
  return Status::Ok();
}

// A new plane or image with the same samples, from the same manager.
template <typename T>
ValueOrStatus<ImagePlane<T>> Clone(const ImagePlane<T>& from) {
  VORN_TRY_ASSIGN(auto copy, ImagePlane<T>::Create(from.memory(), from.xsize(), from.ysize()));
  VORN_TRY(CopyPlane(from, &copy));
  return copy;
}

template <typename T>
ValueOrStatus<ThreePlaneImage<T>> Clone(const ThreePlaneImage<T>& from) {
  ThreePlaneImage<T> copy;
  for (size_t c = 0; c < 3; ++c) {
    VORN_TRY_ASSIGN(copy[c], Clone(from[c]));
  }
  return copy;
}

// Grows the image, within its allocated size, to whole blocks by repeating its last column and row.
Status PadThreePlaneImageToBlocks(FloatImage* image, size_t block_size);

// Averages boxes of `factor` x `factor` samples; at the edges, of those that exist. `factor` is
// above 1. New planes get spare capacity for padding to whole blocks.
Status DownsamplePlaneInto(const FloatPlane& from, size_t factor, FloatPlane* to);
ValueOrStatus<FloatPlane> DownsamplePlane(const FloatPlane& from, size_t factor);
ValueOrStatus<FloatImage> DownsampleThreePlaneImage(const FloatImage& from, size_t factor);

}  // namespace vorn
