/*
 * Checks the fast convolutions and the blur against plain reference sums on random planes, within
 * a small tolerance. The sizes start at a single pixel, so that kernels reach beyond both edges at
 * once, and the widths cover whole vectors as well as remainders. Mismatched sizes and rectangles
 * must give errors.
 */
#include <cstdlib>

#include "analysis/plain_planes.h"
#include "support/thread_pool.h"
#include "vorn/analysis/gaussian_blur.h"
#include "vorn/analysis/separable_convolution.h"
#include "vorn/analysis/symmetric_convolution.h"

namespace vorn::test {
namespace {

TEST(Convolve5x5Separable, MatchesThePlainSumOnThreads) {
  const SeparableKernel5x5 kernel = {{0.5f, 0.2f, -0.1f}, {0.7f, -0.3f, 0.05f}};
  const ThreadPool pool(2);
  for (int xsize = 1; xsize <= 15; ++xsize) {
    for (const int ysize : {1, 2, 3, 6}) {
      const FloatPlane in = RandomPlane(xsize, ysize);
      FloatPlane out = NewPlane(xsize, ysize);
      ASSERT_OK(Convolve5x5Separable(in, kernel, pool.runner(), &out));
      ExpectPlaneNear(out,
                      MirroredSum5x5(Plain(in),
                                     [&](int dx, int dy) {
                                       return kernel.horizontal[std::abs(dx)] *
                                              kernel.vertical[std::abs(dy)];
                                     }),
                      1e-6);
    }
  }
  FloatPlane narrower = NewPlane(7, 8);
  EXPECT_ERROR(Convolve5x5Separable(RandomPlane(8, 8), kernel, {}, &narrower));
}

TEST(Convolve5x5Symmetric, MatchesThePlainSumAndWritesOnlyItsRectangle) {
  const SymmetricKernel5x5 kernel = {0.5f, 0.2f, -0.1f, 0.07f, -0.03f, 0.013f};
  // The six kernel values spread out by distance from the centre: 0.07 is one step diagonally,
  // -0.03 two steps diagonally, and 0.013 two steps one way and one the other.
  const double weights[3][3] = {{0.5, 0.2, -0.1}, {0.2, 0.07, 0.013}, {-0.1, 0.013, -0.03}};
  for (size_t xsize = 1; xsize <= 15; ++xsize) {
    // The last two members serve as right and bottom margins. Without margins the kernel meets the
    // plane's edges; with them it must read the real pixels around the rectangle.
    for (const Rect margins : {Rect{0, 0, 0, 0}, Rect{1, 0, 1, 3}, Rect{3, 2, 4, 1}}) {
      const Rect rect = {margins.x0, margins.y0, xsize, 1 + xsize % 6};
      const Rect to = {2, 1, rect.xsize, rect.ysize};
      const FloatPlane in = RandomPlane(rect.x1() + margins.xsize, rect.y1() + margins.ysize);
      FloatPlane out = RandomPlane(to.x1() + 4, to.y1() + 1);
      const Plain whole = MirroredSum5x5(
          Plain(in), [&](int dx, int dy) { return weights[std::abs(dy)][std::abs(dx)]; });
      // Starts as a copy of the random output, so a write outside `to` shows up as a difference.
      Plain expected(out);
      for (size_t y = 0; y < rect.ysize; ++y) {
        for (size_t x = 0; x < xsize; ++x)
          expected(to.x0 + x, to.y0 + y) = whole(rect.x0 + x, rect.y0 + y);
      }
      ASSERT_OK(Convolve5x5SymmetricRect(in, rect, kernel, {}, &out, to));
      ExpectPlaneNear(out, expected, 1e-6);
    }
  }
  FloatPlane out = NewPlane(8, 8);
  // The first rectangle is a row shorter than the output, and the second ends at column 9 of a
  // plane that is 8 wide.
  EXPECT_ERROR(Convolve5x5Symmetric(RandomPlane(8, 8), {0, 0, 8, 7}, kernel, {}, &out));
  EXPECT_ERROR(Convolve5x5Symmetric(RandomPlane(8, 8), {1, 0, 8, 8}, kernel, {}, &out));
}

TEST(BlurPlane, InPlaceMatchesTheRenormalisedGaussian) {
  for (const float sigma : {1.5641633f, 2.7f, 3.224899f, 7.1559334f}) {
    for (const auto& [xsize, ysize] :
         {std::pair{1, 1}, {2, 37}, {7, 6}, {13, 14}, {18, 3}, {39, 35}}) {
      FloatPlane plane = RandomPlane(xsize, ysize);
      // Has to be computed before the blur, which overwrites its own input.
      const Plain expected = RenormalisedBlur(Plain(plane), sigma);
      ASSERT_OK(BlurPlane(plane, sigma, &plane));
      ExpectPlaneNear(plane, expected, 1e-6);
    }
  }
}

}  // namespace
}  // namespace vorn::test
