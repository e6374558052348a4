// The perceptual metric step by step in double precision, with a new plane for every step.

#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "analysis/plain_planes.h"
#include "vorn/analysis/metric_lines.h"
#include "vorn/analysis/perceptual_metric.h"
#include "vorn/base/span.h"

namespace vorn::test {

using PlainImage = std::array<Plain, 3>;

// The bands of one image, from the coarsest to the finest. In the third channel PlainLevel uses
// only `low` and `mid`, and `ultra` stays empty.
struct PlainBands {
  PlainImage low, mid, high, ultra;
};

// Turns linear RGB into the space in which the bands are taken. Three weighted sums of the light,
// each with a constant offset, are scaled by a gain that depends on the blurred surround. The
// result is the difference and the sum of the first two, and the third as it is.
inline PlainImage PlainMetricSpace(const PlainImage& rgb, double nits) {
  constexpr double kMix[3][4] = {{0.2995655, 0.6337309, 0.077705614, 1.7557484},
                                 {0.22158691, 0.6939139, 0.09873136, 1.7557484},
                                 {0.02, 0.02, 0.20480129, 12.226455}};
  const auto tap = [](int i) { return std::exp(-i * i / (2 * 1.2 * 1.2)); };
  // The sum of the five taps, about 2.912. Dividing each product of two taps by its square makes
  // the 25 weights add up to 1.
  const double sum = tap(0) + 2 * tap(1) + 2 * tap(2);
  PlainImage cones;
  for (size_t k = 0; k < 3; ++k) {
    const double* mix = kMix[k];
    const Plain light =
        Map([&](double r, double g,
                double b) { return mix[3] + nits * (mix[0] * r + mix[1] * g + mix[2] * b); },
            rgb[0], rgb[1], rgb[2]);
    const Plain surround =
        MirroredSum5x5(light, [&](int dx, int dy) { return tap(dx) * tap(dy) / (sum * sum); });
    cones[k] = Map(
        [&](double own, double around) {
          // Negative samples could pull the surround below the offset. Holding it there keeps the
          // logarithm and the division valid: for the first row `gamma` is then at least about
          // 24.2, a gain of 13.8 at the floor.
          around = std::max(around, mix[3]);
          const double gamma = 13.339627 * std::log2(9.971064 + around) - 23.160463;
          return std::max(std::max(gamma / around, 1e-4) * own, mix[3]);
        },
        light, surround);
  }
  return {Map(std::minus(), cones[0], cones[1]), Map(std::plus(), cones[0], cones[1]), cones[2]};
}

// Splits each channel by repeated blurring and then reshapes the bands. `shrink` drops values
// within w of 0 and pulls the rest in (0.5 with 0.29 gives 0.21). `expand` doubles small values
// and pushes larger ones out by w (0.05 with 0.1 gives 0.1, 0.3 gives 0.4). `limit` lets only
// 0.724 of what exceeds m through (10 with 5.19 gives about 8.67).
inline PlainBands PlainSplit(const PlainImage& xyb) {
  const auto shrink = [](double v, double w) { return v > w ? v - w : v < -w ? v + w : 0; };
  const auto expand = [](double v, double w) { return v > w ? v + w : v < -w ? v - w : 2 * v; };
  const auto limit = [](double v, double m) {
    return v < -m ? 0.72421616 * (v + m) - m : v >= m ? m + 0.72421616 * (v - m) : v;
  };
  PlainBands b;
  // Each band is what the blur before it left over, so up to here `low`, `mid` and `high` add up
  // to the input.
  for (size_t c = 0; c < 3; ++c) {
    b.low[c] = RenormalisedBlur(xyb[c], 7.1559334);
    const Plain rest = Map(std::minus(), xyb[c], b.low[c]);
    b.mid[c] = RenormalisedBlur(rest, 3.224899);
    b.high[c] = Map(std::minus(), rest, b.mid[c]);
  }
  // The three planes are built before any is replaced, so the last one subtracts a share of the
  // unscaled low[1], not of the scaled one.
  b.low = {
      Map([](double x) { return 33.832836 * x; }, b.low[0]),
      Map([](double y) { return 14.458268 * y; }, b.low[1]),
      Map([](double y, double v) { return 49.879845 * (v - 0.36226705 * y); }, b.low[1], b.low[2])};
  b.mid[0] = Map([&](double v) { return shrink(v, 0.29); }, b.mid[0]);
  b.mid[1] = Map([&](double v) { return expand(v, 0.1); }, b.mid[1]);

  // Strong detail in channel 1 damps channel 0: the factor is 1 where y is 0, about 0.83 where y *
  // y is 46, and never falls below 0.653. This needs high[1] as it was split, so it has to come
  // before high[1] is replaced.
  const Plain x =
      Map([](double v, double y) { return v * (0.65302056 + 0.34697944 * 46 / (46 + y * y)); },
          b.high[0], b.high[1]);
  const Plain soft_x = RenormalisedBlur(x, 1.5641633);
  b.ultra[0] = Map([&](double v, double g) { return shrink(v - g, 0.04); }, x, soft_x);
  b.high[0] = Map([&](double g) { return shrink(g, 1.5); }, soft_x);
  // The soft part is limited before it is subtracted, so what the limit cuts off goes into
  // ultra[1] instead of being lost.
  const Plain soft_y =
      Map([&](double g) { return limit(g, 28.469181); }, RenormalisedBlur(b.high[1], 1.5641633));
  b.ultra[1] = Map([&](double v, double g) { return 2.6931376 * limit(v - g, 5.191753); },
                   b.high[1], soft_y);
  // Replaced last, because the steps above still read the unshaped band.
  b.high[1] = Map([&](double g) { return expand(2.155 * g, 0.132); }, soft_y);
  return b;
}

// Measures differences that line up. Each sample's difference is made relative to the local
// signal, then added up along a set of lines through the pixel, and the squared sums are added.
// Differences of one sign along an edge reinforce each other, while random ones tend to cancel.
inline Plain PlainLineEnergy(bool dense, const Plain& reference, const Plain& candidate,
                             double weight, double asymmetry, double norm) {
  const double scale = (dense ? 0.39905817637 : 0.611612573796) / 8.5 * norm;
  const Plain difference = Map(
      [&](double a, double b) {
        // Where both signals are small against `norm`, it cancels with the one in `scale` and the
        // difference counts in full. Stronger signals lower its weight.
        const double divisor = norm + 0.5 * (std::abs(a) + std::abs(b));
        // The weights go in as square roots because the sums are squared later.
        const double d = (a - b) * std::sqrt(0.5 * weight * asymmetry) * scale / divisor;
        const double k = std::sqrt(0.33 * weight / asymmetry) * scale / divisor;
        // A candidate that loses or exaggerates detail costs extra. For a = 10 the free range is
        // 5.5 to 10.5: b = 4 adds 1.5 * k to d, b = 12 takes 1.5 * k from a d that is already
        // negative, and b = 8 leaves d alone. A negative a mirrors this.
        const double least = 0.55 * std::abs(a), most = 1.05 * std::abs(a);
        if (a < 0) return b > -least ? d - (least + b) * k : b < -most ? d + (-b - most) * k : d;
        return b < least ? d + (least - b) * k : b > most ? d - (b - most) * k : d;
      },
      reference, candidate);
  // Samples outside the plane count as no difference, so lines near the border simply add up fewer
  // of them.
  const auto at = [&](int x, int y) { return difference.Contains(x, y) ? difference(x, y) : 0; };
  using Lines = Span<const MetricLine>;
  return {difference.xsize, difference.ysize, [&](int x, int y) {
            double energy = 0;
            for (const MetricLine& line : dense ? Lines(kDenseLines) : Lines(kSparseLines)) {
              // The table holds one half of each line. The centre is counted once here, and each
              // offset then adds the points on both sides of it.
              double sum = at(x, y);
              for (const auto [dx, dy] : Span(line.offsets, line.num_offsets))
                sum += at(x + dx, y + dy) + at(x - dx, y - dy);
              energy += line.multiplicity * sum * sum;
            }
            return energy;
          }};
}

// How busy the picture is around each pixel. The square root flattens high values (100 gives about
// 17.6), and subtracting its value at 0 makes a flat area come out as 0.
inline Plain PlainActivity(const PlainBands& b) {
  const auto compressed = [](double hx, double hy, double ux, double uy) {
    const double activity = std::hypot(0.4 * (hy + uy), 2.5 * (hx + ux));
    return std::sqrt(6.1942406 * (12.610506 + activity)) - std::sqrt(6.1942406 * 12.610506);
  };
  return RenormalisedBlur(Map(compressed, b.high[0], b.high[1], b.ultra[0], b.ultra[1]), 2.7);
}

inline double PlainErosion(const Plain& activity, int x, int y) {
  // Two entries of twice the centre, together with the centre itself, guarantee the three values
  // that the sum below needs. They also bound the result: a centre of 1 among neighbours of 5
  // gives 1, 2, 2 and so 1.55.
  std::vector<double> values(2, 2 * activity(x, y));
  for (int i = 0; i < 9; ++i) {
    // Steps through a 3 x 3 grid of samples three pixels apart, centred on (x, y).
    const int at_x = x + i % 3 * 3 - 3, at_y = y + i / 3 * 3 - 3;
    if (activity.Contains(at_x, at_y)) values.push_back(activity(at_x, at_y));
  }
  std::sort(values.begin(), values.end());
  return 0.45 * values[0] + 0.3 * values[1] + 0.25 * values[2];
}

// The squared difference plus an extra charge when b leaves the range from 0.4 * a to a. With a =
// 10 and b = 2, e is 2, and for a weight and asymmetry of 1 the energy is 0.8 * (64 + 4) = 54.4.
inline double PlainHighBandEnergy(double a, double b, double weight, double asymmetry) {
  const double least = 0.4 * std::abs(a), most = std::abs(a);
  const double e = a < 0 ? (b > -least  ? least + b
                            : b < -most ? -b - most
                                        : 0)
                         : (b < least  ? least - b
                            : b > most ? b - most
                                       : 0);
  return 0.8 * weight * (asymmetry * (a - b) * (a - b) + e * e / asymmetry);
}

// The map for one resolution. Both images go through the same split, the differences of the bands
// are gathered into a low and a high energy, and the reference's activity decides how much each
// counts.
inline Plain PlainLevel(const PlainImage& reference, const PlainImage& candidate,
                        const PerceptualMetricParams& params) {
  const PlainBands r = PlainSplit(PlainMetricSpace(reference, params.intensity_target));
  const PlainBands c = PlainSplit(PlainMetricSpace(candidate, params.intensity_target));
  const double a = params.asymmetry;
  const auto add = [](double u, double v, double w) { return u + v + w; };
  // The asymmetry fades with coarser bands: in full for `ultra`, its square root for `high`, none
  // for `mid`.
  const Plain lines_x =
      Map(add, PlainLineEnergy(true, r.ultra[0], c.ultra[0], 173.5, a, 5),
          PlainLineEnergy(false, r.high[0], c.high[0], 6923.99476109, std::sqrt(a), 8051.15833247),
          PlainLineEnergy(false, r.mid[0], c.mid[0], 8246.75321353, 1, 1009002.70582));
  const Plain lines_y =
      Map(add, PlainLineEnergy(true, r.ultra[1], c.ultra[1], 1.10039032555, a, 71.7800275169),
          PlainLineEnergy(false, r.high[1], c.high[1], 18.7237414387, std::sqrt(a), 4498534.45232),
          PlainLineEnergy(false, r.mid[1], c.mid[1], 37.0819870399, 1, 130262059.556));
  const Plain r_activity = PlainActivity(r), c_activity = PlainActivity(c);
  return {
      lines_x.xsize, lines_x.ysize, [&](int x, int y) {
        const auto squared = [&](const Plain& u, const Plain& v) {
          return std::pow(u(x, y) - v(x, y), 2);
        };
        const double low = params.x_weight * 29.2353797994 * squared(r.low[0], c.low[0]) +
                           0.844626970982 * squared(r.low[1], c.low[1]) +
                           0.703646627719 * squared(r.low[2], c.low[2]);
        const double high_x = lines_x(x, y) + 2150 * squared(r.mid[0], c.mid[0]) +
                              PlainHighBandEnergy(r.high[0](x, y), c.high[0](x, y), 400, a);
        const double high_y =
            lines_y(x, y) + 10.6195433239 * squared(r.mid[1], c.mid[1]) +
            PlainHighBandEnergy(r.high[1](x, y), c.high[1](x, y), 1.50815703118, a) +
            10 * squared(r_activity, c_activity);
        const double high =
            params.x_weight * high_x + high_y + 16.2176043152 * squared(r.mid[2], c.mid[2]);
        // Only the reference masks, so noise in the candidate cannot hide itself. The candidate's
        // activity counts just as a difference from the reference's.
        const double mask = PlainErosion(r_activity, x, y);
        // In a flat area, where the mask is 0, the roots are multiplied by about 3.52 and 4.07.
        // Both factors fall towards 1 as the mask grows.
        return 0.07092224061489105 *
               std::hypot(
                   std::sqrt(low) * (0.505054525019 / (0.20025578522 + mask * 3.87449418804) + 1),
                   std::sqrt(high) * (2.5485944793 / (0.829591754942 + mask * 0.451936922203) + 1));
      }};
}

// Averages blocks of 2 x 2. Odd sizes round up and repeat the last sample: a width of 15 gives 8,
// and the last column averages column 14 with itself.
inline PlainImage PlainHalve(const PlainImage& image) {
  const auto halve = [](const Plain& in) {
    return Plain((in.xsize + 1) / 2, (in.ysize + 1) / 2, [&](int x, int y) {
      const int right = std::min(2 * x + 1, in.xsize - 1),
                below = std::min(2 * y + 1, in.ysize - 1);
      return (in(2 * x, 2 * y) + in(right, 2 * y) + in(2 * x, below) + in(right, below)) / 4;
    });
  };
  return {halve(image[0]), halve(image[1]), halve(image[2])};
}

// For images of 8 x 8 or more.
inline Plain PlainDiffmap(const FloatImage& reference, const FloatImage& candidate,
                          const PerceptualMetricParams& params) {
  const PlainImage r = {Plain(reference[0]), Plain(reference[1]), Plain(reference[2])};
  const PlainImage c = {Plain(candidate[0]), Plain(candidate[1]), Plain(candidate[2])};
  const Plain full = PlainLevel(r, c, params);
  // Halving 14 gives 7, below the 8 that a level needs, while 15 still gives 8.
  if (full.xsize < 15 || full.ysize < 15) return full;
  const Plain half = PlainLevel(PlainHalve(r), PlainHalve(c), params);
  // The half-size level is made from halved RGB, not from halved bands, and each of its pixels
  // serves up to four of the full map.
  return {full.xsize, full.ysize,
          [&](int x, int y) { return 0.85 * full(x, y) + 0.5 * half(x / 2, y / 2); }};
}

}  // namespace vorn::test
