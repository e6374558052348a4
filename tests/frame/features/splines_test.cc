/*
 * Draws splines from hand-made tokens and compares them with a slow model in double precision.
 * TokensOf puts curves into their coded form, Prepare entropy-codes them, decodes them and
 * prepares the segments, and Draw adds those to a black image. The model works from the same
 * curves without the tokens: Polyline turns control points into short lines, and DrawExactly
 * places samples along them and adds up their spots. Further tests undo a drawing and bound the
 * memory taken by hostile or very long curves.
 */
#include "vorn/frame/features/splines.h"

#include <gmock/gmock.h>

#include <cmath>
#include <complex>

#include "frame/features/side_data.h"
#include "support/tracking_memory.h"

namespace vorn::test {
namespace {

using Point = std::complex<double>;

constexpr size_t kSize = 40;
constexpr float kYToX = 0.25f;
constexpr float kYToB = 1.0f;

struct Curve {
  std::vector<Point> points;
  // Three colours and sigma.
  std::array<std::array<int32_t, 32>, 4> dct = {{{900, -300}, {20, 0, 9}, {-8, 0, 0, 5}, {8, 2}}};
};

// The contexts are spelled out as numbers, so that the names cannot drift from the format.
Tokens TokensOf(const std::vector<Curve>& curves, int32_t adjustment = 0) {
  const auto pair = [](uint32_t context, Point p) {
    return Tokens{{context, ZigZagEncode(static_cast<int32_t>(p.real()))},
                  {context, ZigZagEncode(static_cast<int32_t>(p.imag()))}};
  };
  // There must be at least one curve, and the first may not start at a negative coordinate,
  // because its start is written unsigned and absolute. Later starts are signed steps from the
  // start before.
  const Point first = curves[0].points[0];
  std::vector<Tokens> parts = {{{2, static_cast<uint32_t>(curves.size() - 1)},
                                {1, static_cast<uint32_t>(first.real())},
                                {1, static_cast<uint32_t>(first.imag())}}};
  for (size_t i = 1; i < curves.size(); ++i) {
    parts.push_back(pair(1, curves[i].points[0] - curves[i - 1].points[0]));
  }
  parts.push_back({{0, ZigZagEncode(adjustment)}});
  for (const Curve& curve : curves) {
    const std::vector<Point>& p = curve.points;
    // The start has been written already, so a curve of one point has a count of 0.
    parts.push_back({{3, static_cast<uint32_t>(p.size() - 1)}});
    for (size_t i = 1; i < p.size(); ++i) {
      // What is coded is the change from one step to the next. The points (3, 5), (20, 9), (24,
      // 30) are (17, 4) and (4, 21) apart, and are written as (17, 4) and (-13, 17).
      parts.push_back(pair(4, p[i] - p[i - 1] - (i > 1 ? p[i - 1] - p[i - 2] : 0.0)));
    }
    for (const auto& dct : curve.dct) {
      for (const int32_t coefficient : dct) parts.push_back({{5, ZigZagEncode(coefficient)}});
    }
  }
  return Joined(parts);
}

Status Prepare(const Tokens& tokens, SplineSet* splines, uint64_t pixel_count = kSize * kSize) {
  const BitWriter written = WriteSideData(tokens, 6);
  BitReader reader(written.Bytes());
  // A refusal may come from here or from preparing the segments; the tests do not tell the two
  // apart.
  VORN_TRY(splines->Decode(reader, pixel_count));
  EXPECT_EQ(reader.BitsConsumed(), written.BitsWritten());
  return splines->PrepareSegments(kSize, kSize, kYToX, kYToB);
}

// Draws each row in two pieces, as neighbouring groups would.
FloatImage Draw(const SplineSet& splines) {
  FloatImage image = Must(FloatImage::Create(DefaultMemoryManager(), kSize, kSize));
  for (size_t y = 0; y < kSize; ++y) {
    // AddToRow adds to what is there, so the rows must start at zero.
    for (size_t c = 0; c < 3; ++c) std::fill_n(image.Row(c, y), kSize, 0.0f);
    // The pointers are moved along to x0, as the first sample they are given belongs to that
    // column. Curves that cross column 13 must join without a seam.
    for (const auto& [x0, x1] : {std::pair<size_t, size_t>{0, 13}, {13, kSize}}) {
      splines.AddToRow({image.Row(0, y) + x0, image.Row(1, y) + x0, image.Row(2, y) + x0}, y, x0,
                       x1);
    }
  }
  return image;
}

// The centripetal Catmull-Rom curve in its Hermite form, as 16 lines per span.
std::vector<Point> Polyline(std::vector<Point> p) {
  // Mirrors the second and the last but one point about the ends, so that the outer spans have
  // tangents too. This needs at least two points.
  p.insert(p.begin(), 2.0 * p[0] - p[1]);
  p.push_back(2.0 * p.back() - p.end()[-2]);
  std::vector<Point> line;
  for (size_t i = 1; i + 2 < p.size(); ++i) {
    const auto tangent = [&](size_t k) {
      // The curve's parameter advances by the square root of the distance between points. A
      // repeated point would make this zero and the quotients below undefined.
      const double before = std::sqrt(std::abs(p[k] - p[k - 1]));
      const double after = std::sqrt(std::abs(p[k + 1] - p[k]));
      // Scales the tangent to the parameter range of span i, so the same point can have different
      // tangents in the two spans that meet there.
      return std::sqrt(std::abs(p[i + 1] - p[i])) *
             ((p[k] - p[k - 1]) / before - (p[k + 1] - p[k - 1]) / (before + after) +
              (p[k + 1] - p[k]) / after);
    };
    // The step is exact in binary, so t takes 16 values from 0 to 15/16. The end of a span is the
    // start of the next, and the very last point is added after the loop.
    for (double t = 0; t < 1; t += 1.0 / 16) {
      line.push_back(p[i] + (3 - 2 * t) * t * t * (p[i + 1] - p[i]) +
                     t * (1 - t) * ((1 - t) * tangent(i) - t * tangent(i + 1)));
    }
  }
  line.push_back(p.end()[-2]);
  return line;
}

// Adds one channel of a curve to `plane`, from the defining formulas.
void DrawExactly(const Curve& curve, double inverse_quant, size_t c, std::vector<double>* plane) {
  const std::vector<Point> line = Polyline(curve.points);
  std::vector<Point> samples = {line[0]};
  double length = 0;
  for (size_t i = 1; i < line.size(); ++i) {
    const double step = std::abs(line[i] - line[i - 1]);
    length += step;
    // Samples lie one unit of length apart, so their number is also the length at which the next
    // one is due. If a line ends at 5.3 and sample 5 is due, it lies 0.3 back from that end.
    while (static_cast<double>(samples.size()) <= length) {
      const double back = (length - static_cast<double>(samples.size())) / step;
      samples.push_back(line[i] + back * (line[i - 1] - line[i]));
    }
  }
  // The end point is an extra sample that stands for the remaining fraction: a length of 5.3 gives
  // samples 0 to 5 in full, and the end with a weight of 0.3.
  samples.push_back(line.back());

  for (size_t k = 0; k < samples.size(); ++k) {
    // Maps the sample to a place between 0 and 31 in the inverse DCT below. The cap is for the end
    // point, whose index is greater than the length.
    const double t = 31 * std::min(1.0, static_cast<double>(k) / length);
    const auto value = [&](size_t channel) {
      double sum = curve.dct[channel][0];
      for (int i = 1; i < 32; ++i) {
        sum += std::sqrt(2.0) * curve.dct[channel][i] * std::cos(M_PI * i / 32 * (t + 0.5));
      }
      return sum * inverse_quant * std::array{0.0042, 0.075, 0.07, 0.3333}[channel];
    };
    // The first and third channels also receive a share of the second, as chroma from luma.
    const double color = value(c) + std::array<double, 3>{kYToX, 0, kYToB}[c] * value(1);
    const double sigma = value(3);
    const double weight = k + 1 < samples.size() ? 1 : length - std::floor(length);
    for (size_t i = 0; i < plane->size(); ++i) {
      const Point pixel(static_cast<double>(i % kSize), static_cast<double>(i / kSize));
      const double distance = std::abs(pixel - samples[k]);
      // At this distance both arguments of the error function are near 4, where their difference
      // is negligible.
      if (distance > 8 * sigma) continue;
      const double factor = std::erf((distance / 2 + std::sqrt(0.125)) / sigma) -
                            std::erf((distance / 2 - std::sqrt(0.125)) / sigma);
      (*plane)[i] += color * weight * sigma / 4 * factor * factor;
    }
  }
}

// The second curve starts outside the image, and its far part counts towards its length.
TEST(Splines, MatchTheDefiningFormulas) {
  const std::vector<Curve> curves = {
      {{{3, 5}, {20, 9}, {24, 30}, {8, 22}}}, {{{-60, 20}, {30, 42}, {45, -3}}}, {{{10, 10}}}};
  // The adjustment counts in eighths, and differently by sign: 8 gives 1 / (1 + 8 / 8) = 0.5, and
  // -2 gives 1 + 2 / 8 = 1.25.
  for (const auto& [adjustment, inverse_quant] : {std::pair{0, 1.0}, {8, 0.5}, {-2, 1.25}}) {
    SplineSet splines(DefaultMemoryManager());
    ASSERT_OK(Prepare(TokensOf(curves, adjustment), &splines));
    const FloatImage image = Draw(splines);
    for (size_t c = 0; c < 3; ++c) {
      std::vector<double> expected(kSize * kSize);
      // The third curve is a single point and draws nothing, so it has no part in the expected
      // image. Its place in the stream still has to be read correctly.
      DrawExactly(curves[0], inverse_quant, c, &expected);
      DrawExactly(curves[1], inverse_quant, c, &expected);
      // The fast error function is off by up to 0.0006, which a difference of two magnifies.
      const double tolerance = 0.015 * *std::max_element(expected.begin(), expected.end());
      for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_NEAR(image.Row(c, i / kSize)[i % kSize], expected[i], tolerance) << c << " " << i;
      }
    }
  }
}

TEST(Splines, SubtractingACopyUndoesDrawing) {
  SplineSet splines(DefaultMemoryManager());
  ASSERT_OK(Prepare(TokensOf({{{{3, 5}, {20, 9}, {39, 39}}}}, 3), &splines));
  FloatImage image = Draw(splines);
  // Looks at a control point to make sure that something was drawn; otherwise the zeros expected
  // below would prove nothing.
  ASSERT_GT(image.Row(1, 9)[20], 0.1f);

  SplineSet copy(DefaultMemoryManager());
  // Only the quantised splines and their adjustment are handed over, so the copy has to prepare
  // its own segments before it can subtract them.
  ASSERT_OK(copy.Assign(splines.quantization_adjustment(), splines.splines()));
  ASSERT_OK(copy.PrepareSegments(kSize, kSize, kYToX, kYToB));
  copy.SubtractFrom(&image);
  for (size_t y = 0; y < kSize; ++y) {
    for (size_t c = 0; c < 3; ++c) {
      ASSERT_THAT(Span<const float>(image.Row(c, y), kSize),
                  testing::Each(testing::FloatNear(0, 1e-5f)));
    }
  }
}

TEST(Splines, RefuseHostileStreams) {
  constexpr double kLimit = 1 << 23;
  Curve lowest_coefficient{{{0, 0}, {5, 5}}};
  // INT32_MIN has no positive counterpart in 32 bits, so taking its magnitude would overflow.
  lowest_coefficient.dct[1][31] = INT32_MIN;
  Curve enormous = lowest_coefficient;
  for (auto& dct : enormous.dct) dct.fill(INT32_MAX);
  Curve wide{{{0, 0}, {500, 500}}};
  // Scaled by 0.3333 this is a sigma of about 333, along a curve some 707 units long.
  wide.dct[3][0] = 1000;

  // The range cases separate points from steps. From 2^23 - 1 to 2^23 the step is 1 but the end is
  // out of range; from 2^23 - 1 to -1 both ends are in range but the step of -2^23 is not.
  const struct {
    const char* fault;
    Tokens tokens;
    uint64_t pixel_count = kSize * kSize;
  } kCases[] = {
      {"2^32 splines", {{2, UINT32_MAX}}},
      {"more splines than the frame allows", TokensOf({{{{0, 0}}}, {{{0, 0}}}}), 3},
      {"more points than the frame allows", TokensOf({{{{0, 0}, {1, 1}, {2, 2}}}}), 5},
      {"a start out of range", TokensOf({{{{kLimit, 0}}}})},
      {"a later start out of range", TokensOf({{{{0, 0}}}, {{{0, -kLimit}}}})},
      {"a point out of range", TokensOf({{{{kLimit - 1, 0}, {kLimit, 0}}}})},
      {"a step out of range", TokensOf({{{{kLimit - 1, 0}, {-1, 0}}}})},
      {"one point twice", TokensOf({{{{1, 1}, {4, 4}, {4, 4}}}})},
      {"the lowest coefficient", TokensOf({lowest_coefficient})},
      {"sums beyond 64 bits", TokensOf({enormous}, INT32_MIN)},
      {"too large an area", TokensOf({wide})},
  };
  for (const auto& c : kCases) {
    TrackingMemory memory;
    SplineSet splines(memory.manager());
    EXPECT_ERROR(Prepare(c.tokens, &splines, c.pixel_count)) << c.fault;
    // Leaves room for a window of kLz77WindowSize 32-bit values and 64 KiB besides, however much
    // the stream claims to contain.
    EXPECT_LT(memory.peak_bytes(), sizeof(uint32_t) * kLz77WindowSize + (1 << 16)) << c.fault;
  }
}

TEST(Splines, ALongCurveTakesMemoryOnlyWhereItCrossesTheImage) {
  TrackingMemory memory;
  SplineSet splines(memory.manager());
  // The curve is a million units long, so even one byte for each unit would exceed the 64 KiB
  // allowed below. The image shows only its first 40 rows.
  ASSERT_OK(Prepare(TokensOf({{{{20, 0}, {20, 1000000}}}}), &splines));
  EXPECT_GT(Draw(splines).Row(1, 30)[20], 0.1f);
  EXPECT_LT(memory.peak_bytes(), 1u << 16);
}

}  // namespace
}  // namespace vorn::test
