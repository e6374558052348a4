/*
 * Computes varblock pixels, quantisation weights and smoothed LF planes directly from formulas,
 * favouring plainness over speed. Plain DCT kinds go through InverseDct, which sorts coefficients
 * by frequency and hands them to SeparableSum; the other kinds are evaluated pixel by pixel in
 * SingleBlock, whose DCT halves and quarters use InverseDct too. SetReferenceLowestFrequencies
 * runs SeparableSum the other way, from samples to coefficients. ReferenceWeight yields the weight
 * of one position in the coefficient layout. The functions share no mutable state, so they can be
 * called in any order.
 */
#include "support/vardct_formulas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "vorn/frame/vardct/afv_basis.h"

namespace vorn::test {
namespace {

const double kPi = std::acos(-1.0);

// Scaled so that the mean square over the samples is 1 for each k below `size`. Coefficient 0 is
// therefore the mean, and the forward transform is the same sum divided by `size`.
double DctBasis(int k, int n, int size) {
  return k == 0 ? 1 : std::sqrt(2.0) * std::cos((2 * n + 1) * k * kPi / (2 * size));
}

// The picture whose sample (x, y) is the sum over (u, v) of in(u, v) basis(u, x, width)
// basis(v, y, height).
template <typename Basis>
DoublePlane SeparableSum(DoublePlane in, Basis basis) {
  // Each pass transforms the rows and then transposes, so the second pass works on the former
  // columns and restores the orientation: 16 x 8 becomes 8 x 16 and then 16 x 8 again.
  for (int pass = 0; pass < 2; ++pass) {
    const int size = in.xsize;
    // `basis` takes the input index first and the output index second. Row k holds what input k
    // contributes to each output.
    const DoublePlane factors(size, size, [&](int n, int k) { return basis(k, n, size); });
    DoublePlane sums(size, in.ysize);
    for (int y = 0; y < in.ysize; ++y) {
      for (int k = 0; k < size; ++k) {
        const double value = in.At(k, y);
        for (int n = 0; n < size; ++n) sums.At(n, y) += value * factors.samples[k * size + n];
      }
    }
    in = DoublePlane(in.ysize, size, [&](int y, int n) { return sums.At(n, y); });
  }
  return in;
}

// coefficient(row, column) is in the coefficient layout.
template <typename Coefficient>
DoublePlane InverseDct(int width, int height, Coefficient coefficient) {
  // Layout columns run along the longer side, so a wide block is read as (v, u) and a tall or
  // square one as (u, v). In a block 8 wide and 16 high, u picks one of 8 rows and v one of 16
  // columns.
  const auto by_frequency = [&](int u, int v) {
    return width > height ? coefficient(v, u) : coefficient(u, v);
  };
  return SeparableSum(DoublePlane(width, height, by_frequency), DctBasis);
}

// The kinds that assemble one block from smaller transforms.
class SingleBlock {
 public:
  // Keeps a reference, so the vector must outlive the object.
  explicit SingleBlock(const std::vector<double>& coefficients) : coefficients_(coefficients) {}

  double Pixel(TransformKind kind, int x, int y) const {
    switch (kind) {
      case TransformKind::kIdentity:
        return Identity(x, y);
      case TransformKind::kDct2x2:
        return Haar(8, x, y);
      case TransformKind::kDct4x4:
        return Quarter(y / 4, x / 4, Haar(2, x / 4, y / 4))(x % 4, y % 4);
      case TransformKind::kDct4x8:
        return Half(8, 4, y / 4, HalfMean(y / 4))(x, y % 4);
      case TransformKind::kDct8x4:
        return Half(4, 8, x / 4, HalfMean(x / 4))(x % 4, y);
      // Any kind not listed above is taken for an AFV one. Its offset from kAfv0 is the corner
      // number, which relies on consecutive enumerators.
      default:
        return Afv(static_cast<int>(kind) - static_cast<int>(TransformKind::kAfv0), x, y);
    }
  }

 private:
  double B(int row, int column) const { return coefficients_[8 * row + column]; }
  static double Sign(int i) { return i % 2 == 0 ? 1 : -1; }
  double HalfMean(int half) const { return B(0, 0) + Sign(half) * B(1, 0); }

  // A sample of the cascade's level of side x side.
  double Haar(int side, int x, int y) const {
    if (side == 1) return B(0, 0);
    // The four samples with the same parent get the three details with signs that cancel, so their
    // mean is the parent's value. For side 2 the parent is B(0, 0) and the details are B(0, 1),
    // B(1, 0) and B(1, 1).
    const int half = side / 2;
    return Haar(half, x / 2, y / 2) + Sign(y) * B(y / 2, x / 2 + half) +
           Sign(x) * B(y / 2 + half, x / 2) + Sign(x + y) * B(y / 2 + half, x / 2 + half);
  }

  // Residuals are offsets from the quadrant's sample 5, at (1, 1). Slot 0 is taken by a
  // coefficient of the quadrant means, so sample 0 uses slot 5, which the centre itself does not
  // need. Taking a sixteenth of each residual off the centre keeps the quadrant's mean at its Haar
  // value.
  double Identity(int x, int y) const {
    const auto residual = [&](int i) { return B(y / 4 + 2 * (i / 4), x / 4 + 2 * (i % 4)); };
    double center = Haar(2, x / 4, y / 4);
    for (int i = 1; i < 16; ++i) center -= residual(i) / 16;
    const int i = y % 4 * 4 + x % 4;
    return center + (i == 5 ? 0 : residual(i == 0 ? 5 : i));
  }

  // Uses every second row and column, so that quarters with different origins do not overlap. The
  // slot at r = c = 0 goes into the means instead, which is why the caller passes `mean`.
  DoublePlane Quarter(int row0, int column0, double mean) const {
    return InverseDct(
        4, 4, [&](int r, int c) { return r + c == 0 ? mean : B(row0 + 2 * r, column0 + 2 * c); });
  }

  // InverseDct gives r the short side for 8 x 4 as well as 4 x 8, so r stays below 4, c stays
  // below 8, and the two halves interleave by rows.
  DoublePlane Half(int width, int height, int row0, double mean) const {
    return InverseDct(width, height,
                      [&](int r, int c) { return r + c == 0 ? mean : B(row0 + 2 * r, c); });
  }

  double Afv(int corner, int x, int y) const {
    // The half away from the corner owns the odd rows. In the other half, the quarter beside the
    // corner owns the odd columns of the even rows, and the corner the even ones.
    if (y / 4 != corner / 2) return Half(8, 4, 1, HalfMean(1))(x, y % 4);
    if (x / 4 != corner % 2) return Quarter(0, 1, HalfMean(0) - B(0, 1))(x % 4, y % 4);
    // Mirrored so that sample 0 is the block's outer corner: for corner 3, (7, 7) gives 0 and (4,
    // 6) gives 4 * 1 + 3 = 7.
    const int sample = 4 * std::min(y, 7 - y) + std::min(x, 7 - x);
    double sum = HalfMean(0) + B(0, 1);
    for (int j = 1; j < 16; ++j) sum += B(j / 4 * 2, j % 4 * 2) * kAfvBasis[j][sample];
    return sum;
  }

  const std::vector<double>& coefficients_;
};

// `position` runs from 0 at the first band to 1 at the last.
double InterpolateBands(const float* steps, size_t count, double position) {
  // A positive step s multiplies by 1 + s, another divides by 1 - s, so 1 doubles and -1 halves.
  // Steps already passed count in full and the current one as a fractional power: with 3 bands and
  // position 0.75, step 1 has exponent 1 and step 2 has 0.5.
  double weight = steps[0];
  for (size_t i = 1; i < count; ++i) {
    const double ratio = steps[i] > 0 ? 1.0 + steps[i] : 1 / (1.0 - steps[i]);
    weight *= std::pow(ratio, std::clamp(position * (count - 1) - (i - 1), 0.0, 1.0));
  }
  return weight;
}

double ReferenceWeight(const QuantTableEncoding& encoding, size_t channel, int rows, int columns,
                       int y, int x) {
  // The farthest coefficient has distance hypot(1, 1), so dividing by the root of 2 puts it at
  // position 1.
  const auto banded = [&](const DctBandParams& params, int height, int width, int row, int column) {
    const double distance = std::hypot(row / (height - 1.0), column / (width - 1.0));
    return InterpolateBands(params.bands[channel], params.num_bands, distance / std::sqrt(2.0));
  };
  const float* p = encoding.parameters[channel];
  const int position = 8 * y + x;
  switch (encoding.mode) {
    case QuantEncodingMode::kIdentity:
      return p[position == 9 ? 2 : x + y == 1 ? 1 : 0];
    case QuantEncodingMode::kDct2: {
      // Each cascade level has one weight for its diagonal details and one for the other two
      // groups: (5, 2) is in level 2 and takes p[4], (5, 6) takes p[5].
      const int level = std::max(x, y) >= 4 ? 2 : std::max(x, y) / 2;
      return p[2 * level + (std::min(x, y) >> level)];
    }
    case QuantEncodingMode::kDct4:
      // The interleaved quarters share a weight per frequency, hence the halved indices. Positions
      // 1, 8 and 9 hold differences of means, so they get a correction of their own.
      return banded(encoding.band_params, 4, 4, y / 2, x / 2) / (position == 9 ? p[1]
                                                                 : x + y == 1  ? p[0]
                                                                               : 1);
    case QuantEncodingMode::kDct4x8:
      return banded(encoding.band_params, 4, 8, y / 2, x) / (position == 8 ? p[0] : 1);
    case QuantEncodingMode::kAfv: {
      // Positions 8 and 1 hold differences of means; 16, 2 and 18 are the AFV functions 4, 1 and
      // 5.
      constexpr int kOwnWeights[] = {8, 1, 16, 2, 18};
      const int* own = std::find(kOwnWeights, kOwnWeights + 5, position);
      if (own != kOwnWeights + 5) return p[own - kOwnWeights];
      if (y % 2 == 1) return banded(encoding.band_params, 4, 8, y / 2, x);
      if (x % 2 == 1) return banded(encoding.afv_4x4_band_params, 4, 4, y / 2, x / 2);
      // Both indices are even here, so 2 * y + x / 2 is the AFV function's number. Only ratios of
      // frequencies matter, and their common scale cancels.
      const double lowest = AfvFrequency(2);
      return InterpolateBands(p + 5, 4,
                              (AfvFrequency(2 * y + x / 2) - lowest) / (AfvFrequency(15) - lowest));
    }
    case QuantEncodingMode::kRaw:
      return 1.0 / encoding.raw_denominator /
             encoding.raw_values[(channel * rows + y) * columns + x];
    default:
      return banded(encoding.band_params, rows, columns, y, x);
  }
}

}  // namespace

std::vector<TransformKind> AllTransformKinds() {
  std::vector<TransformKind> kinds;
  ForEachKind(kAllKindsMask, [&](TransformKind kind) { kinds.push_back(kind); });
  return kinds;
}

DoublePlane ReferenceInverseTransform(TransformKind kind, const std::vector<double>& coefficients) {
  if (!IsPlainDct(kind)) {
    return DoublePlane(8, 8,
                       [&](int x, int y) { return SingleBlock(coefficients).Pixel(kind, x, y); });
  }
  const int width = 8 * CoveredBlocksX(kind);
  const int height = 8 * CoveredBlocksY(kind);
  return InverseDct(width, height, [&](int row, int column) {
    return coefficients[row * std::max(width, height) + column];
  });
}

void SetReferenceLowestFrequencies(TransformKind kind, const DoublePlane& lf,
                                   std::vector<double>* coefficients) {
  // Averaging a cosine over runs of 8 samples gives the shorter transform's cosine, damped.
  const DoublePlane lowest = SeparableSum(lf, [](int n, int k, int size) {
    // For size 2 and k = 1 this is 0.7071 / (8 * 0.0980), about 0.902.
    const double damping =
        k == 0 ? 1 : std::sin(k * kPi / (2 * size)) / (8 * std::sin(k * kPi / (16 * size)));
    return DctBasis(k, n, size) / size / damping;
  });
  // Must match the order that InverseDct reads. Coefficients beyond the lowest lf.xsize by
  // lf.ysize frequencies stay as they were.
  const size_t stride = 8 * LongSideBlocks(kind);
  for (int v = 0; v < lf.ysize; ++v) {
    for (int u = 0; u < lf.xsize; ++u) {
      (*coefficients)[lf.xsize > lf.ysize ? v * stride + u : u * stride + v] = lowest(u, v);
    }
  }
}

std::vector<double> ReferenceQuantWeights(const QuantTableEncoding& encoding, size_t table,
                                          size_t channel) {
  const int rows = QuantTableRows(table);
  const int columns = QuantTableColumns(table);
  return DoublePlane(
             columns, rows,
             [&](int x, int y) { return ReferenceWeight(encoding, channel, rows, columns, y, x); })
      .samples;
}

double AfvFrequency(size_t j) {
  const auto counts = [](int sample) { return sample != 0 && sample != 1 && sample != 4; };
  double sum = 0;
  for (int a = 0; a < 16; ++a) {
    for (int b = 0; b < 16; ++b) {
      // Samples 0, 1 and 4 are the corner. Each neighbouring pair is met in both orders, so its
      // squared difference counts twice.
      if (!counts(a) || !counts(b) || std::abs(a / 4 - b / 4) + std::abs(a % 4 - b % 4) != 1)
        continue;
      sum += std::pow(double{kAfvBasis[j][a]} - kAfvBasis[j][b], 2);
    }
  }
  return sum;
}

DoublePlanes ReferenceLfSmoothing(const DoublePlanes& lf, const std::array<double, 3>& steps) {
  // One centre, four edge and four diagonal taps add up to 1, so flat areas do not change.
  constexpr double kByDistance[] = {0.052262723, 0.2034514, 0.03348292};
  DoublePlanes out = lf;
  // Border samples keep their values, and a plane narrower or lower than 3 comes back unchanged.
  for (int y = 1; y + 1 < lf[0].ysize; ++y) {
    for (int x = 1; x + 1 < lf[0].xsize; ++x) {
      double change[3];
      double gap = 0;
      for (size_t c = 0; c < 3; ++c) {
        change[c] = -lf[c](x, y);
        for (int tap = 0; tap < 9; ++tap) {
          const int dx = tap % 3 - 1;
          const int dy = tap / 3 - 1;
          change[c] += kByDistance[std::abs(dx) + std::abs(dy)] * lf[c](x + dx, y + dy);
        }
        gap = std::max(gap, std::abs(change[c] / steps[c]));
      }
      // The largest gap rules all three channels: up to half a step the smoothing applies in full,
      // at 0.6 of a step by 0.6, and from 0.75 not at all.
      for (size_t c = 0; c < 3; ++c)
        out[c].At(x, y) += change[c] * std::clamp(3 - 4 * gap, 0.0, 1.0);
    }
  }
  return out;
}

}  // namespace vorn::test
