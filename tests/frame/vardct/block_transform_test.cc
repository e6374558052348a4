/*
 * Checks the block transforms against formulas in double precision for every transform kind, in
 * both directions and for the LF values. Further tests pin down what tolerances would hide: the
 * coefficient layout, the rounding order of the 2x2 butterflies, and that vector lanes give the
 * same bits as one signal at a time. The constants of the DCT and the AFV basis are checked at the
 * end.
 */
#include "vorn/frame/vardct/block_transform.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "support/double_plane.h"
#include "support/random.h"
#include "support/vardct_formulas.h"
#include "vorn/frame/vardct/afv_basis.h"
#include "vorn/frame/vardct/dct_constants.h"
#include "vorn/frame/vardct/dct_kernels.h"

namespace vorn::test {
namespace {

using testing::FloatNear;
using testing::Pointwise;

// Samples with a stride of their own, in a buffer that ends with the last one.
struct StridedBlock {
  // The last row has no padding: 8x8 samples take 7 * 11 + 8 = 85 floats. A transform that touches
  // anything after the last sample thus leaves the buffer, where a memory checker can notice it.
  StridedBlock(size_t width, size_t height)
      : xsize(width), ysize(height), stride(width + 3), samples((height - 1) * stride + width) {}

  explicit StridedBlock(const DoublePlane& picture) : StridedBlock(picture.xsize, picture.ysize) {
    for (size_t i = 0; i < xsize * ysize; ++i)
      samples[i / xsize * stride + i % xsize] = picture.samples[i];
  }

  DoublePlane ToDoublePlane() const {
    return DoublePlane(xsize, ysize, [&](int x, int y) { return samples[y * stride + x]; });
  }

  size_t xsize;
  size_t ysize;
  // Must be declared before `samples`, whose size is computed from it in the constructor.
  size_t stride;
  std::vector<float> samples;
};

DoublePlane Invert(TransformKind kind, const std::vector<float>& coefficients) {
  StridedBlock block(8 * CoveredBlocksX(kind), 8 * CoveredBlocksY(kind));
  std::vector<float> scratch(CoefficientCount(kind));
  InverseTransformBlock(kind, coefficients.data(), block.samples.data(), block.stride,
                        scratch.data());
  return block.ToDoublePlane();
}

class EveryKind : public testing::TestWithParam<TransformKind> {
 protected:
  // Scaled so that the pixels are around 1.
  std::vector<float> RandomCoefficients() const {
    // The fixed seed gives the same coefficients on every call for a kind.
    Random random(1);
    std::vector<float> coefficients(CoefficientCount(kind));
    for (float& value : coefficients)
      value = random.Float(-1, 1) / std::sqrt(float(coefficients.size()));
    return coefficients;
  }

  DoublePlane ByFormula(const std::vector<float>& coefficients) const {
    return ReferenceInverseTransform(kind, {coefficients.begin(), coefficients.end()});
  }

  // Must stay above `tolerance`, which is initialised from it: 8e-6 for a kind of one block,
  // 2.56e-4 for one with a long side of 32 blocks.
  const TransformKind kind = GetParam();
  // The butterflies of an N-point transform multiply by up to N / pi.
  const double tolerance = 1e-6 * 8 * LongSideBlocks(kind);
};

TEST_P(EveryKind, InverseMatchesItsFormula) {
  const std::vector<float> coefficients = RandomCoefficients();
  EXPECT_TRUE(AreNear({Invert(kind, coefficients)}, {ByFormula(coefficients)}, tolerance));
}

TEST_P(EveryKind, ForwardUndoesTheFormula) {
  const std::vector<float> expected = RandomCoefficients();
  // The pixels come from the formula and not from the inverse under test, so errors in the two
  // directions cannot cancel out.
  const StridedBlock block(ByFormula(expected));
  // A coefficient that the transform fails to write stays NAN, which is near nothing.
  std::vector<float> coefficients(expected.size(), NAN);
  std::vector<float> scratch(expected.size());
  ForwardBlockTransform(kind, block.samples.data(), block.stride, coefficients.data(),
                        scratch.data());
  EXPECT_THAT(coefficients, Pointwise(FloatNear(1e-6f), expected));
}

TEST_P(EveryKind, LfValuesAreTheBlockMeansOfTheLowestFrequencies) {
  const DoublePlane lf = RandomPlanes(1, CoveredBlocksX(kind), CoveredBlocksY(kind))[0];
  const StridedBlock given(lf);
  // All but the lowest frequencies stay 0, so the pixels below show the effect of the LF values
  // alone.
  std::vector<float> coefficients(CoefficientCount(kind));
  ComputeLowestFrequenciesFromLf(kind, given.samples.data(), given.stride, coefficients.data());

  const DoublePlane pixels = Invert(kind, coefficients);
  const DoublePlane means(lf.xsize, lf.ysize, [&](int bx, int by) {
    double sum = 0;
    for (int i = 0; i < 64; ++i) sum += pixels(8 * bx + i % 8, 8 * by + i / 8);
    return sum / 64;
  });
  EXPECT_TRUE(AreNear({means}, {lf}, 1e-5));

  // Puts large values in the other frequencies, so that reading any of them by mistake would spoil
  // the extracted values. This takes for granted that no lowest frequency is exactly 0.
  for (float& value : coefficients) value = value == 0 ? 100 : value;
  StridedBlock extracted(lf.xsize, lf.ysize);
  ExtractLfValues(kind, coefficients.data(), extracted.samples.data(), extracted.stride);
  EXPECT_TRUE(AreNear({extracted.ToDoublePlane()}, {lf}, 1e-5));
}

INSTANTIATE_TEST_SUITE_P(BlockTransform, EveryKind, testing::ValuesIn(AllTransformKinds()));

TEST(BlockTransform, KindsHaveTheSizesInTheirNames) {
  // Both tables are indexed by the enumerator's value, so their order must follow the enum. Entry
  // 8 is one block wide and four high, and entry 9 the reverse.
  constexpr size_t kBlocksX[] = {1, 1, 1, 1, 2, 4, 1, 2,  1, 4,  2,  4,  1, 1,
                                 1, 1, 1, 1, 8, 4, 8, 16, 8, 16, 32, 16, 32};
  constexpr size_t kBlocksY[] = {1, 1, 1, 1, 2, 4, 2, 1,  4,  1, 4,  2,  1, 1,
                                 1, 1, 1, 1, 8, 8, 4, 16, 16, 8, 32, 32, 16};
  for (const TransformKind kind : AllTransformKinds()) {
    EXPECT_EQ(CoveredBlocksX(kind), kBlocksX[static_cast<size_t>(kind)]);
    EXPECT_EQ(CoveredBlocksY(kind), kBlocksY[static_cast<size_t>(kind)]);
  }
}

TEST(BlockTransform, SquareBlocksAreStoredTransposed) {
  std::vector<float> coefficients(64);
  // Index 8 is the start of the second row, yet the expected wave runs along x: rows of
  // coefficients hold vertical positions of the transposed block.
  coefficients[8] = 1;
  const DoublePlane horizontal_wave(
      8, 8, [](int x, int) { return std::sqrt(2.0) * std::cos((2 * x + 1) * M_PI / 16); });
  EXPECT_TRUE(AreNear({Invert(TransformKind::kDct8x8, coefficients)}, {horizontal_wave}, 1e-6));
}

// Three passes of 2x2 butterflies, one float at a time, in the order that the format gives.
TEST(BlockTransform, Dct2x2RoundsEachSumInItsOrder) {
  Random random(2);
  std::vector<float> coefficients(64);
  for (float& value : coefficients) value = random.Float(-1, 1);
  std::vector<float> block = coefficients;
  // Each pass works on the top left square of `side` samples and leaves the rest as it was. A lone
  // 1 at index 0 spreads to 2x2, then 4x4, then all 64 samples.
  for (size_t side = 2; side <= 8; side *= 2) {
    const size_t half = side / 2;
    std::vector<float> next = block;
    for (size_t y = 0; y < half; ++y) {
      for (size_t x = 0; x < half; ++x) {
        const float c00 = block[y * 8 + x];
        const float c01 = block[y * 8 + x + half];
        const float c10 = block[(y + half) * 8 + x];
        const float c11 = block[(y + half) * 8 + x + half];
        // The parentheses fix the order of the float additions. Another order could round
        // differently, and the comparison below allows no difference.
        next[2 * y * 8 + 2 * x] = ((c00 + c01) + c10) + c11;
        next[2 * y * 8 + 2 * x + 1] = ((c00 + c01) - c10) - c11;
        next[(2 * y + 1) * 8 + 2 * x] = ((c00 - c01) + c10) - c11;
        next[(2 * y + 1) * 8 + 2 * x + 1] = ((c00 - c01) - c10) + c11;
      }
    }
    // Results go to a copy because later steps still read the old values: with side 4, the first
    // butterfly writes index 1, which the second one reads.
    block = next;
  }
  const DoublePlane expected(8, 8, [&](int x, int y) { return block[y * 8 + x]; });
  EXPECT_TRUE(AreNear({Invert(TransformKind::kDct2x2, coefficients)}, {expected}, 0));
}

// Each signal, on its own and one float at a time, as the vector lanes must compute it.
template <size_t N, dct::SignalsIn kFrom, dct::SignalsIn kTo>
void ExpectLanesOfOneSignalEach() {
  // Not a multiple of 8, so that lanes of 8 or more leave a remainder to handle.
  constexpr size_t kCount = 12;
  // Wide enough for a row of either layout, N values or one from each signal, with room to spare.
  constexpr size_t kStride = N + kCount;
  const auto at = [](dct::SignalsIn layout, size_t signal, size_t i) {
    // With N = 4 the stride is 16, so value 3 of signal 2 is at 3 * 16 + 2 = 50 in columns and at
    // 2 * 16 + 3 = 35 in rows.
    return layout == dct::SignalsIn::kColumns ? i * kStride + signal : signal * kStride + i;
  };
  Random random(N);
  std::vector<float> from(kStride * std::max(N, kCount));
  for (float& value : from) value = random.Float(-1, 1);
  std::vector<float> to(from.size());
  dct::TransformSignals<dct::Direction::kInverse, N, kFrom, kTo>(from.data(), kStride, kCount,
                                                                 to.data(), kStride);
  for (size_t signal = 0; signal < kCount; ++signal) {
    float values[N];
    for (size_t i = 0; i < N; ++i) values[i] = from[at(kFrom, signal, i)];
    dct::InverseDct1D<N>(values);
    for (size_t i = 0; i < N; ++i) {
      // Comparing bits also tells 0 from -0. A failure ends just this instantiation, and the other
      // layouts still run.
      ASSERT_EQ(BitCast<uint32_t>(to[at(kTo, signal, i)]), BitCast<uint32_t>(values[i]))
          << N << ' ' << signal << ' ' << i;
    }
  }
}

template <size_t N>
void ExpectLanesOfOneSignalEachInEveryLayout() {
  using dct::SignalsIn;
  ExpectLanesOfOneSignalEach<N, SignalsIn::kColumns, SignalsIn::kColumns>();
  ExpectLanesOfOneSignalEach<N, SignalsIn::kColumns, SignalsIn::kRows>();
  ExpectLanesOfOneSignalEach<N, SignalsIn::kRows, SignalsIn::kColumns>();
  ExpectLanesOfOneSignalEach<N, SignalsIn::kRows, SignalsIn::kRows>();
}

// However many signals go at once, and whichever way they lie.
TEST(BlockTransform, TransformsEachSignalAsIfAlone) {
  ExpectLanesOfOneSignalEachInEveryLayout<4>();
  ExpectLanesOfOneSignalEachInEveryLayout<8>();
  ExpectLanesOfOneSignalEachInEveryLayout<16>();
  ExpectLanesOfOneSignalEachInEveryLayout<32>();
  ExpectLanesOfOneSignalEachInEveryLayout<64>();
}

TEST(BlockTransform, MultipliersAreCorrectlyRounded) {
  for (size_t size = 4; size <= 256; size *= 2) {
    for (size_t i = 0; i < size / 2; ++i) {
      // The expected value is computed in double and rounded to float once, then compared exactly.
      // For size 4 and i = 0 it is 0.5 / cos(pi / 8), about 0.5412.
      EXPECT_EQ(IdctMultiplier(size, i),
                static_cast<float>(0.5 / std::cos((i + 0.5) * M_PI / size)));
    }
  }
}

TEST(AfvBasis, IsOrthonormalAndOrderedByItsFrequencies) {
  for (size_t j = 0; j < 16; ++j) {
    for (size_t k = 0; k < 16; ++k) {
      double product = 0;
      for (size_t i = 0; i < 16; ++i) product += double{kAfvBasis[j][i]} * kAfvBasis[k][i];
      // The comparison j == k turns into 1 or 0: each row has length 1 and is at right angles to
      // the others.
      EXPECT_NEAR(product, j == k, 1e-7) << j << ", " << k;
    }
  }
  constexpr double kFrequencies[] = {
      0,        0, 0.8517779, 5.3777843, 0,         0,         4.734748, 5.4492455,
      1.659827, 4, 7.275749,  10.423227, 2.6629324, 7.6306577, 8.962389, 12.971662};
  for (size_t j = 0; j < 16; ++j) EXPECT_NEAR(AfvFrequency(j), kFrequencies[j], 2e-6) << j;
}

}  // namespace
}  // namespace vorn::test
