// A rectangle of samples inside a plane.

#pragma once

#include <algorithm>
#include <cstddef>

namespace vorn {

struct Rect {
  size_t x0 = 0;
  size_t y0 = 0;
  size_t xsize = 0;
  size_t ysize = 0;

  // The whole of a plane or image.
  template <typename Image>
  static Rect Of(const Image& image) {
    return {0, 0, image.xsize(), image.ysize()};
  }

  // One past the last column and row.
  constexpr size_t x1() const { return x0 + xsize; }
  constexpr size_t y1() const { return y0 + ysize; }
  constexpr bool empty() const { return xsize == 0 || ysize == 0; }

  // Safe for any values: nothing here wraps.
  constexpr bool FitsIn(size_t width, size_t height) const {
    return x0 <= width && xsize <= width - x0 && y0 <= height && ysize <= height - y0;
  }

  // Keeps the origin and cuts off what lies beyond `width` and `height`.
  constexpr Rect ClippedTo(size_t width, size_t height) const {
    return {x0, y0, std::min(xsize, width - std::min(x0, width)),
            std::min(ysize, height - std::min(y0, height))};
  }

  // With a margin on every side, except that it stops at row and column 0.
  constexpr Rect Grown(size_t margin) const {
    const size_t left = std::min(x0, margin);
    const size_t top = std::min(y0, margin);
    return {x0 - left, y0 - top, left + xsize + margin, top + ysize + margin};
  }

  // The smallest rectangle that holds this one and the sample at (x, y).
  constexpr Rect Including(size_t x, size_t y) const {
    const size_t left = std::min(x0, x);
    const size_t top = std::min(y0, y);
    return {left, top, std::max(x1(), x + 1) - left, std::max(y1(), y + 1) - top};
  }

  constexpr Rect Intersection(const Rect& other) const {
    const size_t left = std::max(x0, other.x0);
    const size_t top = std::max(y0, other.y0);
    return Rect{left, top, xsize, ysize}.ClippedTo(std::min(x1(), other.x1()),
                                                   std::min(y1(), other.y1()));
  }

  // The first sample of the rectangle's row `y` in a plane.
  template <typename Plane>
  auto* Row(Plane& plane, size_t y) const {
    return plane.Row(y0 + y) + x0;
  }

  friend constexpr bool operator==(const Rect& a, const Rect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.xsize == b.xsize && a.ysize == b.ysize;
  }
  friend constexpr bool operator!=(const Rect& a, const Rect& b) { return !(a == b); }
};

}  // namespace vorn
