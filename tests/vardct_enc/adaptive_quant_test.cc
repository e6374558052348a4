/*
 * Recomputes the initial quantisation field and the pixel mask with a plain whole-image model and
 * compares the library's results with it. Contrast feeds both: PlainPixelMask blurs its inverse
 * per pixel, while PlainErodedCells condenses it into 4x4 cells, from which PlainQuantField
 * derives one value per 8x8 block. A separate test checks how the field is evened out within
 * varblocks.
 */
#include "vorn/vardct_enc/adaptive_quant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "vardct_enc/planes.h"

namespace vorn::test {
namespace {

// The model for a whole image at once, in double precision. Mirroring by one pixel is clamping.

double SlopeRatio(double v) {
  // Negative input would let the cubic term pull the numerator down; clamped, the ratio starts at
  // about 540.
  v = std::max(v, 0.0);
  return (5.4044867 + 157.18648 * v * v * v) / (0.01 + 119.90658 * v * v);
}

double Contrast(const DoublePlane& luma, int x, int y) {
  const double around = (luma(x - 1, y) + luma(x + 1, y) + luma(x, y - 1) + luma(x, y + 1)) / 4;
  return SlopeRatio(luma(x, y) + 0.019) * (luma(x, y) - around);
}

DoublePlane PlainPixelMask(const DoublePlane& luma) {
  // Without contrast the value is 1 / 0.01 = 100, the largest possible.
  const DoublePlane sharp(luma.xsize, luma.ysize, [&](int x, int y) {
    return 1 / (std::log1p(std::abs(Contrast(luma, x, y))) + 0.01);
  });
  // Indexed by the distances from the centre. Over the 25 taps the weights add up to 1, so a flat
  // picture keeps its mask of 100.
  constexpr double kBlur[3][3] = {{0.231519, 0.059377834, 0.03567292},
                                  {0.059377834, 0.047462713, 0.018867819},
                                  {0.03567292, 0.018867819, 0.0118711395}};
  return DoublePlane(luma.xsize, luma.ysize, [&](int x, int y) {
    double sum = 0;
    for (int i = 0; i < 25; ++i) {
      const int dx = i % 5 - 2, dy = i / 5 - 2;
      sum += kBlur[std::abs(dy)][std::abs(dx)] * sharp(x + dx, y + dy);
    }
    return sum;
  });
}

DoublePlane PlainErodedCells(const DoublePlane& luma, double distance) {
  const DoublePlane cells(luma.xsize / 4, luma.ysize / 4, [&](int x, int y) {
    double sum = 0;
    for (int i = 0; i < 16; ++i) {
      const double energy = std::pow(Contrast(luma, 4 * x + i % 4, 4 * y + i / 4), 2);
      // The cap and the offset keep each root between about 5.2 and 170.7.
      sum += std::sqrt(std::min(energy, 0.2) * 145487.34 + 27.505836);
    }
    return sum / 16;
  });
  // The smallest of the nine cells always weighs 0.125, and the next three gain weight until
  // distance 2. The division below undoes the total, so equal cells v give 0.29959705 * v at any
  // distance.
  const double soft = std::min(distance / 2, 1.0);
  return DoublePlane(cells.xsize, cells.ysize, [&](int x, int y) {
    double near[9];
    for (int i = 0; i < 9; ++i) near[i] = cells(x + i % 3 - 1, y + i / 3 - 1);
    std::sort(near, near + 9);
    const double sum = 0.125 * near[0] + soft * (0.1 * near[1] + 0.09 * near[2] + 0.06 * near[3]);
    return sum * 0.29959705 / (0.125 + soft * 0.25);
  });
}

DoublePlane PlainQuantField(const DoublePlanes& xyb, double distance) {
  const DoublePlane& luma = xyb[1];
  const DoublePlane cells = PlainErodedCells(luma, distance);
  return DoublePlane(luma.xsize / 8, luma.ysize / 8, [&](int bx, int by) {
    double activity = 0, steps = 0, gamma = 0, blue = 0;
    for (int i = 0; i < 4; ++i) activity += cells(2 * bx + i % 2, 2 * by + i / 2);
    for (int i = 0; i < 64; ++i) {
      const int x = 8 * bx + i % 8, y = 8 * by + i / 8;
      const double l = luma(x, y), red = xyb[0](x, y);
      // Differences stay inside the block: the last column has no right neighbour in it and the
      // last row none below.
      if (i % 8 < 7) steps += std::min(std::abs(l - luma(x + 1, y)), 0.0206);
      if (i / 8 < 7) steps += std::min(std::abs(l - luma(x, y + 1)), 0.0206);
      // Two terms for each of 64 pixels, hence the mean gamma / 128 further down.
      gamma += 1 / SlopeRatio(l + 0.16 - red) + 1 / SlopeRatio(l + 0.16 + red);
      // The cap times 64 pixels is 1.7357488, the largest sum. The term min(blue, 1.7357488 -
      // blue, 0.4176317) thus vanishes both when no pixel exceeds the threshold and when all reach
      // the cap.
      blue += std::clamp(xyb[2](x, y) - (l + 0.08438164 + std::abs(red)), 0.0, 0.027121074);
    }
    const double q = std::max(0.80061764 * activity, 0.001);
    const double exponent = -0.7647 + 9.470874 / (q * q + 3.7179635 / 4) +
                            17.350365 / (q + 302.5959) + 6.794325 / (q * q + 3.7179635) + 0.42 -
                            0.38 * steps + 0.100561336 * std::log2(gamma / 128) +
                            0.14207001 * std::min({blue, 1.7357488 - blue, 0.4176317});
    // Full effect up to distance 2, none from 14 on; at the tested distance 5 it is 1 - 3 / 12 =
    // 0.75, and the constant 0.48 fills the rest.
    const double dampen = std::clamp(1 - (distance - 2) / 12, 0.0, 1.0);
    return 0.725 / distance * (std::exp(exponent) * dampen + 0.48 * (1 - dampen));
  });
}

// `rect` is in pixels and has to be a multiple of `unit`: {8, 8, 136, 72} with unit 8 starts at
// (1, 1) and is 17 x 9.
DoublePlane Crop(const DoublePlane& picture, const Rect& rect, int unit) {
  return DoublePlane(rect.xsize / unit, rect.ysize / unit,
                     [&](int x, int y) { return picture(rect.x0 / unit + x, rect.y0 / unit + y); });
}

// The second region is that of a chunked frame: it must not differ from the whole at its edges.
TEST(AdaptiveQuant, TilesAndRegionsMatchThePlainModel) {
  const DoublePlanes xyb = ToDoublePlanes(ToImage(TexturedXyb(152, 88)));
  const DoublePlane mask = PlainPixelMask(xyb[1]);
  for (const float distance : {0.5f, 5.0f}) {
    const DoublePlane field = PlainQuantField(xyb, distance);
    for (const Rect& rect : {Rect{0, 0, 152, 88}, Rect{8, 8, 136, 72}}) {
      const MaskingFields fields = Must(ComputeInitialQuantField(distance, ToImage(xyb), rect, {}));
      // The field scales with 1 / distance, so the tolerance does too. The mask does not depend on
      // the distance.
      EXPECT_TRUE(AreNear({ToDoublePlane(fields.quant)}, {Crop(field, rect, 8)}, 2e-5 / distance));
      EXPECT_TRUE(AreNear({ToDoublePlane(fields.pixel_mask)}, {Crop(mask, rect, 1)}, 2e-3));
    }
  }
}

TEST(AdaptiveQuant, VarblocksMoveFromTheirMaximumToTheirMean) {
  TransformKindMap kinds = Must(TransformKindMap::Create(DefaultMemoryManager(), 3, 2));
  kinds.SetKind(0, 0, TransformKind::kDct16x16);
  kinds.SetKind(2, 0, TransformKind::kDct16x8);
  // The square holds 1, 2, 4, 5 and the pair 3, 6.
  for (const auto& [distance, expected] : {std::pair(1.5f, 5.0), {2.42805f, 4.0}, {4.0f, 3.0}}) {
    // Adjusted in place, so each distance needs a fresh field.
    FloatPlane field = ToPlane(DoublePlane(3, 2, [](int x, int y) { return 1 + x + 3 * y; }));
    ASSERT_OK(AdjustQuantFieldToVarblocks(kinds, Rect::Of(field), distance, &field));
    const double square = expected;
    // The square has the maximum 5 and the mean 12 / 4 = 3, and at 2.42805 it is halfway. The pair
    // stays at its maximum 6 throughout.
    const DoublePlane wanted(3, 2, [&](int x, int) { return x < 2 ? square : 6; });
    EXPECT_TRUE(AreNear({ToDoublePlane(field)}, {wanted}, 1e-4)) << distance;
  }
}

}  // namespace
}  // namespace vorn::test
