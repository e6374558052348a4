// The stages that look at a sample's neighbours, against their formulas.

#include "render/test_pipeline.h"
#include "support/render_formulas.h"
#include "vorn/base/plane_ops.h"
#include "vorn/render/epf_sigma.h"
#include "vorn/render/stages/chroma_upsample.h"
#include "vorn/render/stages/epf.h"
#include "vorn/render/stages/gabor.h"
#include "vorn/render/stages/noise.h"
#include "vorn/render/stages/upsample.h"

namespace vorn::test {
namespace {

// One sample has no neighbour inside the plane, so its surroundings come from the border rule,
// while 29 by 26 spans four by four blocks of 8, the last ones partial.
constexpr std::pair<int, int> kSizes[] = {{1, 1}, {2, 3}, {29, 26}};

TEST(GaborStage, MatchesTheWeightedMean) {
  RestorationFilter filter;
  filter.gabor_weights[1] = {0.3f, 0.05f};
  filter.gabor_weights[2] = {-0.1f, 0.2f};
  for (const auto& [xsize, ysize] : kSizes) {
    const DoublePlanes input = RandomPlanes(4, xsize, ysize);
    EXPECT_TRUE(
        AreNear(Render(input, MakeStageGaborLike(filter)), ReferenceGabor(input, filter), 1e-6));
  }
}

// Rows may be worked eight lanes at a time, and still every product and sum is rounded in turn.
TEST(GaborStage, RoundsEachSumAndProductInItsOrder) {
  RestorationFilter filter;
  filter.gabor_weights[2] = {-0.1f, 0.2f};
  const DoublePlanes input = RandomPlanes(3, 61, 5);
  DoublePlanes expected = input;
  for (size_t c = 0; c < 3; ++c) {
    const float side_weight = filter.gabor_weights[c].side;
    const float corner_weight = filter.gabor_weights[c].corner;
    // The nine weights are 1, four sides and four corners, and this scale brings their sum to one.
    // With -0.1 and 0.2 that sum is 1.4 and the scale about 0.714.
    const float scale = 1.0f / (1.0f + (side_weight + corner_weight) * 4.0f);
    const DoublePlane& in = input[c];
    expected[c] = DoublePlane(in.xsize, in.ysize, [&](int x, int y) {
      const auto at = [&](int dx, int dy) { return static_cast<float>(in(x + dx, y + dy)); };
      // Float addition is not associative, so the horizontal pair and the vertical pair are summed
      // first and then joined; another grouping could change the last bit.
      const float sides = (at(-1, 0) + at(1, 0)) + (at(0, -1) + at(0, 1));
      const float corners = (at(-1, -1) + at(1, -1)) + (at(-1, 1) + at(1, 1));
      const float center_term = at(0, 0) * scale;
      const float side_term = sides * (side_weight * scale);
      return corners * (corner_weight * scale) + (side_term + center_term);
    });
  }
  EXPECT_TRUE(AreNear(Render(input, MakeStageGaborLike(filter)), expected, 0));
}

TEST(EpfStage, MatchesTheFormulaInEveryPass) {
  const RestorationFilter filter;
  for (const auto& [xsize, ysize] : kSizes) {
    // Some weights are then zero and others not, and some blocks are skipped.
    const DoublePlanes input = RandomPlanes(3, xsize, ysize, 0.5f, 0.52f);
    // The sigmas 0.29 and 0.31 lie on either side of 0.3, below which a block is left alone:
    // 1.1715729 / 0.3 is about 3.9052, the limit that ExactEpf tests.
    const DoublePlane sigma(4, 4, [](int x, int y) {
      constexpr double kSigmas[] = {3, 0.29, 0.31, 6, 1.5};
      return kSigmas[(x + 2 * y) % 5];
    });
    FloatPlane inverse_sigma = Must(FloatPlane::Create(DefaultMemoryManager(), 4, 4));
    // The stage takes a negative inverse, so that a larger difference lowers a weight by plain
    // multiplication and addition.
    for (int i = 0; i < 16; ++i) inverse_sigma.Row(i / 4)[i % 4] = -1.1715729 / sigma.samples[i];

    for (int pass = 0; pass < 3; ++pass) {
      const DoublePlanes expected = ReferenceEpf(input, filter, pass, sigma);
      EXPECT_TRUE(
          AreNear(Render(input, MakeStageEpf(DefaultMemoryManager(), filter, inverse_sigma, pass)),
                  expected, 5e-7))
          << pass;
      // Without this check, a reference that returned its input would pass together with a stage
      // that did nothing.
      EXPECT_TRUE(xsize == 1 || !AreNear(expected, input, 1e-3)) << "the filter has nothing to do";
    }
  }
}

// One pass, in floats, with every step rounded in the order that the format gives.
DoublePlanes ExactEpf(const DoublePlanes& in, const RestorationFilter& filter, int pass,
                      const FloatPlane& inverse_sigma) {
  struct Offset {
    int dy;
    int dx;
  };
  // The sums are rounded after each neighbour, so reordering a list could change the result. The
  // wide list is a diamond with a reach of two, without its centre.
  const std::vector<Offset> kWide = {{-2, 0}, {-1, -1}, {-1, 0}, {-1, 1}, {0, -2}, {0, -1},
                                     {0, 1},  {0, 2},   {1, -1}, {1, 0},  {1, 1},  {2, 0}};
  const std::vector<Offset> kNear = {{-1, 0}, {0, -1}, {0, 1}, {1, 0}};
  const std::vector<Offset> kCross = {{0, 0}, {-1, 0}, {0, -1}, {1, 0}, {0, 1}};
  const std::vector<Offset>& neighbors = pass == 0 ? kWide : kNear;
  const std::vector<Offset> patch = pass == 2 ? std::vector<Offset>{{0, 0}} : kCross;
  // In passes 0 and 2 the scale is multiplied by 1.65 in double and rounded once at the end. Using
  // 1.65f there would round the constant first and could differ in the last bit.
  const float multiplier =
      pass == 1
          ? 1.65f
          : static_cast<float>(
                (pass == 0 ? filter.epf_pass0_sigma_scale : filter.epf_pass2_sigma_scale) * 1.65);
  const float edge_multiplier = filter.epf_border_sad_multiplier * multiplier;
  const auto is_edge = [](int i) { return i % 8 == 0 || i % 8 == 7; };

  DoublePlanes out = in;
  for (int y = 0; y < in[0].ysize; ++y) {
    for (int x = 0; x < in[0].xsize; ++x) {
      // Pass 0 reaches three samples out, two for the neighbour and one for the patch around it;
      // pass 1 reaches two and pass 2 one.
      const auto sample = [&](size_t c, int dx, int dy) {
        return static_cast<float>(in[c](x + dx, y + dy));
      };
      const float u = inverse_sigma.Row(y / 8)[x / 8];
      if (u < -3.905243f) continue;
      const float column_sigma = u * (is_edge(x) || is_edge(y) ? edge_multiplier : multiplier);
      // The sample itself has weight 1, so the total is at least 1 and the division below cannot
      // be by zero.
      float total_weight = 1;
      std::array<float, 3> sums = {sample(0, 0, 0), sample(1, 0, 0), sample(2, 0, 0)};
      for (const Offset n : neighbors) {
        float sad = 0;
        for (size_t c = 0; c < 3; ++c) {
          float differences = 0;
          for (const Offset k : patch) {
            differences += std::abs(sample(c, k.dx, k.dy) - sample(c, k.dx + n.dx, k.dy + n.dy));
          }
          sad = filter.epf_channel_scale[c] * differences + sad;
        }
        // column_sigma is negative, so the weight is 1 for equal patches and falls with the
        // difference. For sigma 3 in pass 1, away from block edges, it is about -0.644: a sad of 1
        // gives 0.356, and from about 1.55 the weight is zero.
        float weight = sad * column_sigma + 1;
        if (std::signbit(weight)) weight = 0;
        total_weight = total_weight + weight;
        for (size_t c = 0; c < 3; ++c) sums[c] = weight * sample(c, n.dx, n.dy) + sums[c];
      }
      // One reciprocal serves the three channels; dividing each sum by the total would round once
      // instead of twice and could give other bits.
      const float scale = 1 / total_weight;
      for (size_t c = 0; c < 3; ++c) out[c].At(x, y) = sums[c] * scale;
    }
  }
  return out;
}

// Rows may be worked eight lanes at a time, which must not change a bit.
TEST(EpfStage, RoundsEachStepInItsOrder) {
  const RestorationFilter filter;
  for (const auto& [xsize, ysize] : {std::pair{61, 19}, std::pair{29, 26}}) {
    const DoublePlanes input = RandomPlanes(3, xsize, ysize, 0.5f, 0.52f);
    const size_t xblocks = DivCeil(xsize, 8);
    const size_t yblocks = DivCeil(ysize, 8);
    FloatPlane inverse_sigma = Must(FloatPlane::Create(DefaultMemoryManager(), xblocks, yblocks));
    for (size_t by = 0; by < yblocks; ++by) {
      for (size_t bx = 0; bx < xblocks; ++bx) {
        constexpr float kSigmas[] = {3, 0.29f, 0.31f, 6, 1.5f};
        inverse_sigma.Row(by)[bx] = -1.1715729f / kSigmas[(bx + 2 * by) % 5];
      }
    }
    for (int pass = 0; pass < 3; ++pass) {
      EXPECT_TRUE(
          AreNear(Render(input, MakeStageEpf(DefaultMemoryManager(), filter, inverse_sigma, pass)),
                  ExactEpf(input, filter, pass, inverse_sigma), 0))
          << xsize << ' ' << pass;
    }
  }
}

// The 8x16 transform covers blocks 2 and 3, so both take the 20 of block 2 and the 99 must have no
// effect. Block 0 is outside the rectangle and keeps its 5.
TEST(EpfSigma, TakesQuantisationFromTheVarblockAndSharpnessFromTheBlock) {
  const VornMemoryManager* memory = DefaultMemoryManager();
  TransformKindMap kinds = Must(TransformKindMap::Create(memory, 4, 1));
  kinds.FillWithDct8x8();
  kinds.SetKind(2, 0, TransformKind::kDct8x16);
  Int32Plane quant = Must(Int32Plane::Create(memory, 4, 1));
  BytePlane sharpness = Must(BytePlane::Create(memory, 4, 1));
  std::copy_n(std::array{1, 10, 20, 99}.data(), 4, quant.Row(0));
  std::copy_n(std::array{1, 0, 7, 2}.data(), 4, sharpness.Row(0));
  FloatPlane inverse_sigma = Must(FloatPlane::Create(memory, 4, 1));
  FillPlane(5.0f, &inverse_sigma);

  ASSERT_OK(ComputeEpfInverseSigma(RestorationFilter(), {1, 0, 3, 1}, 0.05f, kinds, quant,
                                   sharpness, &inverse_sigma));
  const float* row = inverse_sigma.Row(0);
  EXPECT_EQ(row[0], 5.0f);
  // Sharpness 0 makes sigma zero, which is held at a size of 1e-4, so its inverse is -10000 and
  // not infinite.
  EXPECT_NEAR(row[1], -10000, 0.01);
  EXPECT_NEAR(row[2], -1.1715729 / 0.46, 1e-5);
  EXPECT_NEAR(row[3], -1.1715729 / (0.46 * 2 / 7), 1e-5);
}

// Rows may be worked a vector at a time, with a last part shorter than one.
TEST(EpfSigma, GivesEveryBlockOfAWideRectItsOwnSharpness) {
  const VornMemoryManager* memory = DefaultMemoryManager();
  constexpr size_t kXSize = 15;
  constexpr size_t kYSize = 2;
  TransformKindMap kinds = Must(TransformKindMap::Create(memory, kXSize, kYSize));
  kinds.FillWithDct8x8();
  kinds.SetKind(5, 1, TransformKind::kDct8x16);
  Int32Plane quant = Must(Int32Plane::Create(memory, kXSize, kYSize));
  BytePlane sharpness = Must(BytePlane::Create(memory, kXSize, kYSize));
  for (size_t y = 0; y < kYSize; ++y) {
    for (size_t x = 0; x < kXSize; ++x) {
      quant.Row(y)[x] = static_cast<int32_t>(1 + (x * 7 + y * 3) % 40);
      sharpness.Row(y)[x] = static_cast<uint8_t>((x + 5 * y) % kNumEpfSharpnessLevels);
    }
  }
  RestorationFilter filter;
  // A file may give any half-float, NaN included, which must come out as NaN.
  filter.epf_sharpness = {0, 0.25f, 0.5f, 1, 1.75f, NAN, 3, 4};
  FloatPlane inverse_sigma = Must(FloatPlane::Create(memory, kXSize, kYSize));
  FillPlane(5.0f, &inverse_sigma);

  // The rectangle is 14 blocks wide, a multiple of neither 4 nor 8, so vectors of either size
  // leave a shorter last part.
  const Rect blocks = {1, 0, kXSize - 1, kYSize};
  ASSERT_OK(ComputeEpfInverseSigma(filter, blocks, 0.05f, kinds, quant, sharpness, &inverse_sigma));
  for (size_t y = 0; y < kYSize; ++y) {
    EXPECT_EQ(inverse_sigma.Row(y)[0], 5.0f);
    for (size_t x = 1; x < kXSize; ++x) {
      // Block 6 of row 1 is the second half of the 8x16 transform placed at 5, so its quantisation
      // is read there.
      const size_t quant_x = y == 1 && x == 6 ? 5 : x;
      const double sigma = filter.epf_quant_multiplier * filter.epf_sharpness[sharpness.Row(y)[x]] /
                           (0.05 * quant.Row(y)[quant_x] * -1.1715729);
      const float inverse = inverse_sigma.Row(y)[x];
      // NaN passes no nearness check, so it is tested apart from the rest.
      if (std::isnan(sigma)) {
        EXPECT_TRUE(std::isnan(inverse)) << x << " " << y;
      } else {
        // Sigma is negative here, so min keeps it at least 1e-4 away from zero. The tolerance
        // grows with the value, which reaches 10000 in size at sharpness 0.
        EXPECT_NEAR(inverse, 1 / std::min(sigma, -1e-4), 1e-5 * std::abs(inverse)) << x << " " << y;
      }
    }
  }
}

TEST(ChromaUpsampleStages, InterpolateBetweenCentredSamples) {
  for (const auto& [xsize, ysize] : kSizes) {
    const DoublePlanes input = RandomPlanes(1, (xsize + 1) / 2, (ysize + 1) / 2);
    // An output sample lies a quarter of a chroma sample from the nearest one, so the weights
    // along one axis are 3/4 and 1/4, and their products are 9, 3, 3 and 1 sixteenths.
    const DoublePlane expected(xsize, ysize, [&](int x, int y) {
      const DoublePlane& in = input[0];
      // Even samples lean towards the previous chroma sample and odd ones towards the next: 4 uses
      // 2 and 1, while 5 uses 2 and 3.
      const int far_x = x / 2 + (x % 2 ? 1 : -1);
      const int far_y = y / 2 + (y % 2 ? 1 : -1);
      return (9 * in(x / 2, y / 2) + 3 * in(far_x, y / 2) + 3 * in(x / 2, far_y) +
              in(far_x, far_y)) /
             16;
    });
    EXPECT_TRUE(AreNear(RenderFrame(SizesOf(xsize, ysize), input,
                                    MakeStageChromaUpsample(0, ChromaAxis::kHorizontal),
                                    MakeStageChromaUpsample(0, ChromaAxis::kVertical)),
                        {expected}, 3e-7));
  }
}

DoublePlanes Upsample(const DoublePlanes& input, const TransformDataHeader& weights, int shift) {
  return RenderFrame(SizesOf(input[0].xsize << shift, input[0].ysize << shift, 1 << shift), input,
                     MakeStageUpsample(std::make_shared<Upsampler>(weights, shift), 0));
}

TEST(UpsampleStage, MatchesTheFormulaWithAnyWeights) {
  TransformDataHeader custom;
  Random random(1);
  for (float& weight : custom.upsampling2_weights) weight = random.Float(-0.2f, 0.28f);
  for (float& weight : custom.upsampling4_weights) weight = random.Float(-0.2f, 0.28f);
  for (float& weight : custom.upsampling8_weights) weight = random.Float(-0.2f, 0.28f);
  for (const TransformDataHeader& weights : {TransformDataHeader(), custom}) {
    for (int shift = 1; shift <= 3; ++shift) {
      const DoublePlanes input = RandomPlanes(1, 9, 6);
      const DoublePlane expected =
          ReferenceUpsample(input[0], weights, 1 << shift, 9 << shift, 6 << shift);
      EXPECT_TRUE(AreNear(Upsample(input, weights, shift), {expected}, 1e-6)) << shift;
    }
  }
}

// A kernel in the wrong place or the wrong way round would bend it.
TEST(UpsampleStage, KeepsARampNearlyStraight) {
  const DoublePlane ramp(9, 9, [](int x, int y) { return x + 2 * y; });
  for (int shift = 1; shift <= 3; ++shift) {
    const int factor = 1 << shift;
    const DoublePlane output = Upsample({ramp}, TransformDataHeader(), shift)[0];
    for (int y = 4 * factor; y < 5 * factor; ++y) {
      for (int x = 4 * factor; x < 5 * factor; ++x) {
        // Output x has its centre at (x + 0.5) / factor - 0.5 in input samples. For x and y of 8
        // at factor 2 that is 3.75, and the ramp there is 3.75 + 7.5 = 11.25.
        EXPECT_NEAR(output(x, y), (x + 0.5 + 2 * (y + 0.5)) / factor - 1.5, 0.3) << shift;
      }
    }
  }
}

TEST(NoiseStages, MatchTheFormula) {
  ChromaFromLumaMap correlation;
  correlation.base_x = 0.25f;
  correlation.base_b = 0.75f;
  const NoiseIntensityTable table = {0.1f, 0.9f, 1.5f, 0.3f, -0.2f, 0.6f, 0.2f, 0.7f};
  const DoublePlanes color = RandomPlanes(3, 21, 17, -0.5f, 1.8f);
  const DoublePlanes random = RandomPlanes(3, 21, 17, 1, 2);
  DoublePlanes input = color;
  // Channels 3 to 5 carry the noise, which is why both stages are told to start at 3.
  input.insert(input.end(), random.begin(), random.end());

  DoublePlanes output =
      Render(input, MakeStageConvNoise(3), MakeStageAddNoise(table, correlation, 3));
  output.erase(output.begin() + 3, output.end());
  EXPECT_TRUE(AreNear(output, ReferenceNoise(color, random, table, 0.25, 0.75), 5e-6));

  // Intensities this small must leave the colours bit for bit unchanged. The convolution is left
  // out, so the noise planes can be compared with the input too.
  const NoiseIntensityTable negligible = {0.001f, 0.001f, 0.001f, 0.001f};
  EXPECT_TRUE(AreNear(Render(input, MakeStageAddNoise(negligible, correlation, 3)), input, 0));
}

}  // namespace
}  // namespace vorn::test
