/*
 * Tests whether a blob around a peak looks like a rotated Gaussian. FitsGaussianDot takes the
 * pixels within two of the peak, and FitShape derives centre, variances and angle from their
 * weighted moments. FitColor then finds a background and a strength per channel for that fixed
 * shape. MeasureFit compares this model with the image over a window grown from the blob's box
 * instead, and a set of thresholds turns the result into yes or no. Each step needs the results of
 * the earlier ones, so the order is fixed.
 */
#include "vorn/analysis/dot_fit.h"

#include <array>
#include <cmath>

namespace vorn {
namespace {

constexpr size_t kFitRadius = 2;
// Keeps the total of the moment weights, and the divisor of the intensities, above zero.
constexpr double kEpsilon = 1e-6;

// What a fit must stay within.
constexpr double kMaxOvershoot = 0.1;
constexpr double kMaxL2Loss = 0.005;
constexpr double kMaxCombinedLoss = 300.0;
constexpr double kMaxCentreDistance = 1.0;
constexpr double kMinIntensity = 0.12;

constexpr double Square(double value) { return value * value; }

template <typename Visitor>
void ForEachPixel(const Rect& rect, const Visitor& visit) {
  for (size_t y = rect.y0; y < rect.y1(); ++y) {
    for (size_t x = rect.x0; x < rect.x1(); ++x) visit(x, y);
  }
}

struct Eigensystem {
  std::array<double, 2> values;
  std::array<std::array<double, 2>, 2> rotation;
};

// Of the matrix {{a, b}, {b, d}}.
Eigensystem Eigen2x2Symmetric(double a, double b, double d) {
  const double trace = a + d;
  const double discriminant = trace * trace - 4 * (a * d - b * b);
  // With almost no off-diagonal part the axes are already x and y. Returning early also avoids a
  // zero norm, since b = 0 with a < d would make offset 0. The values are left unsorted here, so
  // FitShape has to compare them.
  if (std::abs(b) < 1e-10 || discriminant < 0) return {{a, d}, {{{1, 0}, {0, 1}}}};
  const double root = std::sqrt(discriminant);
  const double smaller = (trace - root) / 2;
  const double offset = a - smaller;
  const double norm = std::hypot(offset, b);
  // Each row of the rotation is a unit eigenvector, in the order of the values. For a = d = 2 and
  // b = 1 the root is 2, the values are 1 and 3, and the second row is (0.71, 0.71), the 45 degree
  // diagonal.
  return {{smaller, (trace + root) / 2}, {{{b / norm, -offset / norm}, {offset / norm, b / norm}}}};
}

struct GaussianEllipse {
  // 1 at the centre.
  double At(size_t column, size_t row) const {
    const double dx = static_cast<double>(column) - x;
    const double dy = static_cast<double>(row) - y;
    const double along = std::cos(angle) * dx + std::sin(angle) * dy;
    const double across = -std::sin(angle) * dx + std::cos(angle) * dy;
    return std::exp(-0.5 * (Square(along) / variance_along + Square(across) / variance_across));
  }

  double x;
  double y;
  double variance_along;
  double variance_across;
  double angle;
};

// From the moments of the luma detail that has the sign of the peak.
GaussianEllipse FitShape(const DetailImage& image, const Rect& window, PixelPosition peak) {
  // A dot may be darker than its surroundings. Flipping the sign then makes its detail count as
  // positive weight.
  const double sign = image.Detail(1, peak.x, peak.y) > 0 ? 1 : -1;
  double total = 0, sum_x = 0, sum_y = 0, sum_xx = 0, sum_xy = 0, sum_yy = 0;
  ForEachPixel(window, [&](size_t column, size_t row) {
    const double detail = sign * image.Detail(1, column, row);
    // Detail of the opposite sign gets a tiny weight instead of a negative one, which could push
    // the centre out of the window.
    const double weight = detail > kEpsilon ? detail : kEpsilon;
    const auto x = static_cast<double>(column);
    const auto y = static_cast<double>(row);
    total += weight;
    sum_x += weight * x;
    sum_y += weight * y;
    sum_xx += weight * x * x;
    sum_xy += weight * x * y;
    sum_yy += weight * y * y;
  });
  const double x = sum_x / total;
  const double y = sum_y / total;
  const auto [variances, rotation] =
      Eigen2x2Symmetric(sum_xx / total - x * x, sum_xy / total - x * y, sum_yy / total - y * y);
  // For a diagonal matrix this yields an angle of 0 when x has the larger variance, and atan2(1,
  // 0), a quarter turn, when y has.
  const size_t major = variances[0] < variances[1] ? 1 : 0;
  return {x, y, variances[major], variances[1 - major],
          std::atan2(rotation[1][major], rotation[1][1 - major])};
}

// A channel is modelled as background + intensity x shape.
struct DotColor {
  std::array<double, 3> background;
  std::array<double, 3> intensity;
};

DotColor FitColor(const DetailImage& image, const Rect& window, const GaussianEllipse& shape) {
  DotColor color;
  for (size_t c = 0; c < 3; ++c) {
    double sum = 0, correlation = 0, shape_energy = 0;
    ForEachPixel(window, [&](size_t x, size_t y) {
      const double weight = shape.At(x, y);
      sum += image.xyb.Row(c, y)[x];
      correlation += weight * image.Detail(c, x, y);
      shape_energy += weight * weight;
    });
    // The mean covers the whole window, the dot's own pixels included.
    color.background[c] = sum / static_cast<double>(window.xsize * window.ysize);
    // This ratio is the least-squares strength for a fixed shape: detail of exactly 0.5 x shape
    // gives almost 0.5.
    color.intensity[c] = correlation / (shape_energy + kEpsilon);
  }
  return color;
}

struct FitLosses {
  double l2 = 0;
  // Weighted towards the peak.
  double central = 0;
  bool overshoots = false;
};

FitLosses MeasureFit(const DetailImage& image, const Rect& box, PixelPosition peak,
                     const GaussianEllipse& shape, const DotColor& color) {
  // The thresholds are tuned to a window that is one row short at the bottom.
  Rect window = box.Grown(kFitRadius);
  // Shortened before clipping, so a window that runs past the bottom of the image only loses a row
  // that lay outside anyway.
  --window.ysize;
  window = window.ClippedTo(image.xsize, image.ysize);

  FitLosses losses;
  for (size_t c = 0; c < 3; ++c) {
    ForEachPixel(window, [&](size_t x, size_t y) {
      const double model = color.intensity[c] * shape.At(x, y);
      const double pixel = image.xyb.Row(c, y)[x];
      // One sample in one channel is enough to set this for good. The background is left out of
      // the comparison, unlike in the residual.
      losses.overshoots |= model > pixel + kMaxOvershoot;
      const double residual = pixel - (model + color.background[c]);
      // Adding 1 to the variances keeps the divisors away from zero for very thin shapes.
      const double spread = Square(static_cast<double>(y) - peak.y) / (shape.variance_across + 1) +
                            Square(static_cast<double>(x) - peak.x) / (shape.variance_along + 1);
      losses.l2 += residual * residual;
      losses.central += std::exp(-0.5 * spread) * residual * residual;
    });
  }
  const auto count = static_cast<double>(3 * window.xsize * window.ysize);
  losses.l2 /= count;
  losses.central /= count;
  return losses;
}

}  // namespace

ValueOrStatus<bool> FitsGaussianDot(const DetailImage& image, const Rect& box, PixelPosition peak) {
  const Rect window =
      Rect{peak.x, peak.y, 1, 1}.Grown(kFitRadius).ClippedTo(image.xsize, image.ysize);
  const GaussianEllipse shape = FitShape(image, window, peak);
  // A NaN in one term makes the sum NaN, so a single check covers all three. It gives an error,
  // not a plain false.
  VORN_REQUIRE(!std::isnan(shape.angle + shape.variance_along + shape.variance_across));
  const DotColor color = FitColor(image, window, shape);
  const FitLosses losses = MeasureFit(image, box, peak, shape, color);

  // Rounding up keeps the centre from lying beyond the last pixel: in a width of 10, x = 9.2 gives
  // 10 and is refused.
  const bool is_inside = shape.x >= 0 && std::ceil(shape.x) < static_cast<double>(image.xsize) &&
                         shape.y >= 0 && std::ceil(shape.y) < static_cast<double>(image.ysize);
  const double squared_offset = Square(shape.y - peak.y) + Square(shape.x - peak.x);
  const double intensity =
      0.21 * color.intensity[0] + 0.72 * color.intensity[1] + 0.07 * color.intensity[2];
  // Squaring the intensity lets dark dots through as well: -0.2 gives 0.04, above the 0.0144
  // required.
  return is_inside && !losses.overshoots && losses.l2 < kMaxL2Loss &&
         losses.central + 20 * squared_offset < kMaxCombinedLoss &&
         Square(intensity) > Square(kMinIntensity) && squared_offset < Square(kMaxCentreDistance);
}

}  // namespace vorn
