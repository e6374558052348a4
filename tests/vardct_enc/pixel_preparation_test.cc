/*
 * Compares the encoder's pixel preparation with slow, direct versions in double precision. Random
 * or textured planes are converted to a float image, the library changes that image in place, and
 * the result is converted back and compared within a small tolerance. Colour conversion is checked
 * against the formulas, and the inverse smoothing by applying the decoder's smoothing after it.
 * For halving, the helpers build on each other: the ringing mask limits the simple version, which
 * is the starting point and the limit of the refined one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/color_formulas.h"
#include "support/render_formulas.h"
#include "vardct_enc/planes.h"
#include "vorn/vardct_enc/halving.h"
#include "vorn/vardct_enc/inverse_gabor.h"
#include "vorn/vardct_enc/xyb_conversion.h"

namespace vorn::test {
namespace {

TEST(ConvertToXyb, MatchesTheFormulas) {
  const DoublePlanes input = RandomPlanes(3, 13, 5);
  for (const bool is_srgb : {false, true}) {
    for (const float nits : {255.0f, 1000.0f}) {
      const DoublePlanes linear = is_srgb ? MapSamples(input, SrgbDecode) : input;
      // The intensity scales linear light before the XYB step: 1000 nits multiply by about 3.92,
      // and 255 nits leave it as it is. The copy is expected without this factor.
      const DoublePlanes expected =
          MapColors(MapSamples(linear, [&](double v) { return v * nits / 255; }), LinearSrgbToXyb);

      FloatImage image = ToImage(input);
      FloatImage copy = ToImage(input);
      const ColorEncoding& encoding = is_srgb ? SrgbColorEncoding() : LinearSrgbColorEncoding();
      ASSERT_OK(ConvertToXyb(encoding, nits, nullptr, {}, &image, {}, &copy));
      EXPECT_TRUE(AreNear(ToDoublePlanes(image), expected, 2e-6));
      EXPECT_TRUE(AreNear(ToDoublePlanes(copy), linear, 5e-7));
    }
  }
}

TEST(ConvertToXyb, TakesNegativeLightForNone) {
  FloatImage image = ToImage(RandomPlanes(3, 4, 1, -2, -1));
  ASSERT_OK(ConvertToXyb(LinearSrgbColorEncoding(), 255, nullptr, {}, &image, {}, nullptr));
  EXPECT_EQ(image.Row(0, 0)[0], 0);
  // The sum of light and offset is what stops at zero, leaving only the subtracted cube root of
  // the offset. Light cut to zero before the offset was added would give 0 here.
  EXPECT_NEAR(image.Row(1, 0)[0], -std::cbrt(0.0037930734), 1e-7);
}

// Both planes need the same size, and at least one sample, or the division is 0 / 0.
double RmsDifference(const DoublePlane& a, const DoublePlane& b) {
  double sum = 0;
  for (size_t i = 0; i < a.samples.size(); ++i) sum += std::pow(a.samples[i] - b.samples[i], 2);
  return std::sqrt(sum / a.samples.size());
}

TEST(InverseGaborLikeFilter, IsUndoneByTheDecodersSmoothing) {
  const DoublePlanes original = TexturedXyb(50, 30);
  FloatImage image = ToImage(original);
  ASSERT_OK(InverseGaborLikeFilter(&image, Rect::Of(image), {1, 1, 0}, {}));
  const DoublePlanes restored = ReferenceGabor(ToDoublePlanes(image), RestorationFilter());
  const DoublePlanes blurred = ReferenceGabor(original, RestorationFilter());
  for (const size_t c : {0, 1}) {
    // Smoothing alone sets the yardstick: with the inverse filter first, at most a fifth of that
    // error may remain.
    EXPECT_LT(RmsDifference(restored[c], original[c]),
              0.2 * RmsDifference(blurred[c], original[c]));
  }
  // The third strength is 0, so this channel must come through unchanged.
  EXPECT_TRUE(AreNear({ToDoublePlane(image[2])}, {original[2]}, 1e-7));
}

// Repeats the border samples outwards, so callers may pass coordinates outside the picture.
double Clamped(const DoublePlane& picture, int x, int y) {
  return picture(std::clamp(x, 0, picture.xsize - 1), std::clamp(y, 0, picture.ysize - 1));
}

// Limits `value` to the range of a square of the picture, widened by `slack`.
double LimitToSquare(double value, const DoublePlane& picture, int x0, int y0, int side,
                     double slack) {
  std::vector<double> square;
  for (int i = 0; i < side * side; ++i)
    square.push_back(Clamped(picture, x0 + i % side, y0 + i / side));
  const auto [low, high] = std::minmax_element(square.begin(), square.end());
  // With samples from 1 to 3 and a slack of 0.5, a value of 4 becomes 3.5. The slack must not be
  // negative, or the bounds could cross.
  return std::clamp(value, *low - slack, *high + slack);
}

DoublePlane PlainRingingMask(const DoublePlane& high) {
  const DoublePlane box((high.xsize + 1) / 2, (high.ysize + 1) / 2, [&](int x, int y) {
    double sum = 0;
    for (int i = 0; i < 4; ++i) sum += Clamped(high, 2 * x + i % 2, 2 * y + i / 2);
    return sum / 4;
  });
  return DoublePlane(box.xsize, box.ysize, [&](int x, int y) {
    double steps[] = {box(x - 1, y), box(x + 1, y), box(x, y - 1), box(x, y + 1)};
    for (double& step : steps) step = std::abs(step - box(x, y));
    std::sort(steps, steps + 4);
    // The second smallest step is large only if at least three neighbours differ. Steps of 0, 0, 0
    // and 0.4, as beside a straight edge, give 0.
    return steps[1];
  });
}

DoublePlane PlainSimpleHalving(const DoublePlane& high) {
  // The lower triangle of one quadrant.
  static constexpr double kKernel[6][6] = {
      {-0.000314256991},
      {-0.000314256991, -0.00152794283},
      {-0.000897597056, -0.000121760531, 0.000946363667},
      {-0.000562751491, 0.000191123996, 0.0071135778, 0.0445926227},
      {-0.000176807269, 0.0101931859, 0.000437956827, 0.000222278875, -0.000913092517},
      {0.00186462735, 0.0586375184, -0.000372823823, -0.162864476, -0.017071696, 0.414660096}};
  const DoublePlane mask = PlainRingingMask(high);
  return DoublePlane(mask.xsize, mask.ysize, [&](int x, int y) {
    double sum = 0;
    for (int j = 0; j < 12; ++j) {
      for (int i = 0; i < 12; ++i) {
        // Folds the 12x12 taps into one quadrant, where 5 is next to the centre, and then into its
        // lower triangle. Tap (2, 9) reads kKernel[2][2].
        const int row = std::min(j, 11 - j), column = std::min(i, 11 - i);
        sum += kKernel[std::max(row, column)][std::min(row, column)] *
               Clamped(high, 2 * x + i - 5, 2 * y + j - 5);
      }
    }
    // The range is that of the 2x2 pixels the sample replaces, so overshoot is kept only as far as
    // the mask allows.
    return LimitToSquare(sum, high, 2 * x, 2 * y, 2, mask(x, y));
  });
}

// Calls visit(low x, low y, weight) for the taps of a high-resolution pixel, with the weights of
// the codestream's default upsampling.
template <typename Visit>
void ForEachTap(int x, int y, Visit visit) {
  static const TransformDataHeader header;
  for (int tap = 0; tap < 25; ++tap) {
    // Odd positions use the mirrored kernel, so one set of weights serves all four positions
    // within a low-resolution pixel.
    const int i = x % 2 ? 4 - tap % 5 : tap % 5, j = y % 2 ? 4 - tap / 5 : tap / 5;
    const int row = std::min(i, j), column = std::max(i, j);
    visit(x / 2 + tap % 5 - 2, y / 2 + tap / 5 - 2,
          header.upsampling2_weights[5 * row - row * (row - 1) / 2 + column - row]);
  }
}

double PlainUpsampled(const DoublePlane& low, int x, int y) {
  double sum = 0;
  ForEachTap(x, y, [&](int lx, int ly, double weight) { sum += weight * Clamped(low, lx, ly); });
  return LimitToSquare(sum, low, x / 2 - 2, y / 2 - 2, 5, 0);
}

DoublePlane PlainRefinedHalving(const DoublePlane& high) {
  const DoublePlane initial = PlainSimpleHalving(high);
  DoublePlane low = initial;
  for (int round = 0; round < 3; ++round) {
    DoublePlane errors(low.xsize, low.ysize), weights(low.xsize, low.ysize);
    for (size_t i = 0; i < high.samples.size(); ++i) {
      const int x = i % high.xsize, y = i / high.xsize;
      const double error = high(x, y) - PlainUpsampled(low, x, y);
      ForEachTap(x, y, [&](int lx, int ly, double weight) {
        // Upsampling repeats the border, but errors are not passed back to samples outside the
        // picture. Their weights are left out as well, which keeps the average below correct.
        if (lx < 0 || ly < 0 || lx >= low.xsize || ly >= low.ysize) return;
        errors.At(lx, ly) += weight * error;
        weights.At(lx, ly) += weight;
      });
    }
    for (size_t i = 0; i < low.samples.size(); ++i) {
      // Applied only once all errors are gathered, so that every error of a round is measured
      // against the same `low`.
      low.samples[i] += errors.samples[i] / weights.samples[i];
    }
  }
  const DoublePlane mask = PlainRingingMask(high);
  return DoublePlane(low.xsize, low.ysize, [&](int x, int y) {
    // The limits come from the 3x3 samples around this one in the simple result, not in the
    // refined one.
    return LimitToSquare(low(x, y), initial, x - 1, y - 1, 3, 2 * mask(x, y));
  });
}

TEST(HalveImage, MatchesThePlainVersions) {
  // Odd sides round up: 27x13 becomes 14x7.
  for (const auto& [xsize, ysize] : {std::pair(1, 1), {2, 7}, {9, 4}, {16, 16}, {27, 13}}) {
    const DoublePlanes high = RandomPlanes(3, xsize, ysize, -1, 0.5f);
    DoublePlanes simple, refined;
    for (const DoublePlane& channel : high) {
      simple.push_back(PlainSimpleHalving(channel));
      refined.push_back(PlainRefinedHalving(channel));
    }
    FloatImage image = ToImage(high);
    ASSERT_OK(HalveImageSimple(&image));
    EXPECT_TRUE(AreNear(ToDoublePlanes(image), simple, 2e-6)) << xsize;
    image = ToImage(high);
    ASSERT_OK(HalveImageRefined(&image));
    EXPECT_TRUE(AreNear(ToDoublePlanes(image), refined, 5e-6)) << xsize;
    // The halved image must keep room for 7 more columns and rows, the most that rounding up to a
    // multiple of 8 can add.
    EXPECT_OK(image.SetSize(image.xsize() + 7, image.ysize() + 7));
  }
}

}  // namespace
}  // namespace vorn::test
