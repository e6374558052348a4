/*
 * Runs the searches for repeated shapes and for dots, the packing of patches and the noise
 * estimate on small painted images whose right answer is known in advance. The shape and dot tests
 * start from a flat image, paint on it, and compare the positions and samples of the candidates
 * that come back. The packing test builds its candidates directly from random samples, and the
 * noise test adds uniform noise to a staircase of brightness. Random data comes from generators
 * with a fixed seed, so a failure can be repeated.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "support/expect_status.h"
#include "support/random.h"
#include "vorn/analysis/dot_search.h"
#include "vorn/analysis/noise_estimate.h"
#include "vorn/analysis/patch_packing.h"
#include "vorn/analysis/text_search.h"
#include "vorn/base/plane_ops.h"

namespace vorn::test {
namespace {

using Positions = std::vector<std::pair<uint32_t, uint32_t>>;
using testing::ElementsAre;

FloatImage FlatImage(size_t xsize, size_t ysize, float x, float y, float b) {
  FloatImage image = Must(FloatImage::Create(DefaultMemoryManager(), xsize, ysize));
  FillPlane(x, &image[0]);
  FillPlane(y, &image[1]);
  FillPlane(b, &image[2]);
  return image;
}

// The same value goes into the three planes, so a painted shape differs from its background by one
// equal step in each channel.
void Paint(const Rect& rect, float grey, FloatImage* image) {
  for (FloatPlane& plane : *image) FillPlaneRect(grey, rect, &plane);
}

std::vector<Positions> PositionsOf(const PatchCandidates& candidates) {
  std::vector<Positions> all;
  for (const PatchCandidate& candidate : candidates) {
    all.emplace_back();
    for (const PixelPosition p : candidate.positions) all.back().emplace_back(p.x, p.y);
  }
  return all;
}

PatchCandidates Search(const FloatImage& image) {
  return Must(SearchTextFeatures(image, image.xsize(), image.ysize(), false, EncodingParams(), {}));
}

TEST(TextSearch, GroupsGlyphsByShapeWhateverTheirBackground) {
  FloatImage page = FlatImage(160, 50, 1, 1, 1);
  // Columns from 100 on get the darker background 0.75, so a shape there needs a grey 0.25 lower
  // than one on the left to have the same contrast.
  Paint({100, 0, 60, 50}, 0.75f, &page);
  const auto draw_l = [&](size_t x, size_t y, float grey) {
    Paint({x, y, 1, 7}, grey, &page);
    Paint({x, y + 6, 4, 1}, grey, &page);
  };
  draw_l(40, 9, 0.25f);
  draw_l(21, 30, 0.25f);
  // 0.0 on 0.75 is a contrast of -0.75, the same as 0.25 on 1, so this L belongs with the two
  // before it.
  draw_l(130, 20, 0.0f);
  draw_l(60, 30, 0.5f);  // The only one of its contrast.
  Paint({70, 10, 2, 2}, 0, &page);
  // -0.25 on 0.75 gives -1, like the 0 on 1 of the other square. The square also touches the right
  // and bottom edges of the page (158 + 2 = 160, 48 + 2 = 50).
  Paint({158, 48, 2, 2}, -0.25f, &page);

  const PatchCandidates found = Search(page);
  ASSERT_THAT(PositionsOf(found),
              ElementsAre(Positions{{70, 10}, {158, 48}}, Positions{{21, 30}, {40, 9}, {130, 20}}));
  // The L is 4 x 7 and its rows lie without gaps, so eight samples from row 5 cover the last row
  // of the stem and then the whole foot. They are differences from the background, which is why
  // the untouched pixels are 0.
  EXPECT_THAT(Span<const float>(found[1].Row(2, 5), 8),
              ElementsAre(-0.75f, 0, 0, 0, -0.75f, -0.75f, -0.75f, -0.75f));
}

TEST(TextSearch, KeepsOnlyShapesThatPay) {
  const struct {
    const char* name;
    size_t xsize, ysize;
    float grey;
    bool straddles_backgrounds;
    bool kept;
  } cases[] = {
      {"smallest", 5, 4, 0, false, true},       {"too small", 19, 1, 0, false, false},
      {"widest", 32, 2, 0, false, true},        {"too wide", 33, 2, 0, false, false},
      {"too faint", 6, 6, 0.85f, false, false}, {"on two colours", 8, 8, 0, true, false},
  };
  for (const auto& c : cases) {
    FloatImage page = FlatImage(120, 64, 1, 1, 1);
    // The shapes start at row 28, so with 8 rows they cross the change of background at row 32.
    if (c.straddles_backgrounds) Paint({0, 32, 120, 32}, 0.9f, &page);
    // Bars, so that no block inside a shape is flat.
    for (const size_t x : {16, 70}) {
      Paint({x, 28, c.xsize, 1}, c.grey, &page);
      Paint({x, 28, 1, c.ysize}, c.grey, &page);
    }
    // Both copies have the same shape and contrast, so a kept case gives one candidate with two
    // positions, not two candidates.
    EXPECT_EQ(Search(page).size(), c.kept ? 1u : 0u) << c.name;
  }
}

TEST(PackPatches, GivesEachFeatureItsOwnPixels) {
  const VornMemoryManager* memory = DefaultMemoryManager();
  Random random(1);
  PatchCandidates candidates(memory);
  const auto add = [&](size_t xsize, size_t ysize) {
    // Random samples make patches that overlap in the atlas show up, since shared pixels could not
    // match both of them.
    const auto sample = [&](size_t, size_t, size_t) { return random.Float(1, 2); };
    ASSERT_OK(
        candidates.PushBack(Must(PatchCandidate::Create(memory, {0, 0, xsize, ysize}, sample))));
  };
  add(12, 3);
  // A lone 12 x 3 patch gives an atlas of 13 columns, one more than the patch itself.
  EXPECT_EQ(Rect::Of(Must(PackPatches(memory, &candidates)).image), (Rect{0, 0, 13, 3}));

  for (int i = 0; i < 60; ++i) add(random.Int(1, 16), random.Int(1, 16));
  const PatchAtlas atlas = Must(PackPatches(memory, &candidates));
  size_t area = 0;
  for (size_t i = 0; i < candidates.size(); ++i) {
    // PackPatches may change the list it is given, so the origins are matched with the candidates
    // as they stand after the call.
    const PatchCandidate& candidate = candidates[i];
    const Rect place = {atlas.origins[i].x, atlas.origins[i].y, candidate.xsize, candidate.ysize};
    ASSERT_TRUE(place.FitsIn(atlas.image.xsize(), atlas.image.ysize()));
    for (size_t y = 0; y < place.ysize; ++y) {
      const float* row = candidate.Row(2, y);
      ASSERT_TRUE(std::equal(row, row + place.xsize, place.Row(atlas.image[2], y)));
    }
    area += candidate.Area();
  }
  EXPECT_LT(atlas.image.xsize() * atlas.image.ysize(), area * 3 / 2);
}

// Adds a Gaussian spot to planes 1 and 2 and leaves plane 0 alone. Only 19 x 19 samples are
// touched and nothing is clipped, so the centre must lie at least 9 samples inside the image on
// each side.
void AddBlob(double cx, double cy, double sigma_x, double sigma_y, double height, FloatImage* xyb) {
  for (size_t y = cy - 9; y <= cy + 9; ++y) {
    for (size_t x = cx - 9; x <= cx + 9; ++x) {
      const double value =
          height *
          std::exp(-(std::pow((x - cx) / sigma_x, 2) + std::pow((y - cy) / sigma_y, 2)) / 2);
      xyb->Row(1, y)[x] += value;
      xyb->Row(2, y)[x] += value;
    }
  }
}

TEST(DotSearch, FindsStarsButNotStreaksOrFaintSpots) {
  FloatImage sky = FlatImage(100, 40, 0, 0.3f, 0.3f);
  AddBlob(15, 20, 0.8, 0.8, 0.35, &sky);
  AddBlob(38, 20, 4.0, 0.8, 0.35, &sky);
  AddBlob(60, 20, 0.8, 0.8, 0.05, &sky);
  AddBlob(85, 12, 0.8, 0.8, -0.3, &sky);
  const PatchCandidates dots = Must(DetectDots(sky, 100, 40, {}));
  // Each patch starts one pixel above and to the left of its blob's centre, so sample (1, 1)
  // checked below is the peak.
  ASSERT_THAT(PositionsOf(dots), ElementsAre(Positions{{84, 11}}, Positions{{14, 19}}));
  EXPECT_NEAR(dots[0].Row(1, 1)[1], -0.26, 0.02);
  EXPECT_NEAR(dots[1].Row(1, 1)[1], 0.31, 0.02);
}

TEST(DotSearch, KeepsTheHundredBest) {
  FloatImage sky = FlatImage(200, 180, 0, 0.3f, 0.3f);
  for (int i = 0; i < 110; ++i) AddBlob(12 + i % 11 * 17, 12 + i / 11 * 17, 0.8, 0.8, 0.35, &sky);
  EXPECT_EQ(Must(DetectDots(sky, 200, 180, {})).size(), 100u);
}

NoiseIntensityTable EstimateUniformNoise(float amplitude, float strength = 1) {
  Random random(1);
  FloatImage xyb = FlatImage(128, 128, 0, 0, 0);
  // The integer division holds Y level for eight rows, then raises it by 1/8, from 0 up to 1.875.
  // Blocks stay flat apart from the noise while the image still covers many intensities.
  for (size_t y = 0; y < 128; ++y) {
    for (size_t x = 0; x < 128; ++x)
      xyb.Row(1, y)[x] = y / 8 / 8.0f + random.Float(-1, 1) * amplitude;
  }
  return Must(EstimateNoiseFromImage(xyb, strength));
}

TEST(NoiseEstimate, FollowsTheAmplitude) {
  // The filter has a gain of 5.4; an intensity is half of Y, whose deviation is amplitude /
  // sqrt(3). The mean magnitude is 0.82 deviations, and the table 1.4 times that.
  for (const float amplitude : {0.01f, 0.03f}) {
    // For 0.01 this comes to about 0.0179, and for 0.03 to three times that.
    const double expected = amplitude / std::sqrt(3.0) / 2 * 5.4 * 0.82 * 1.4;
    EXPECT_THAT(EstimateUniformNoise(amplitude),
                testing::Each(testing::FloatNear(expected, 0.12 * expected)));
  }
  // Both calls draw the same noise, so halving the strength must halve the entry almost exactly.
  EXPECT_FLOAT_EQ(EstimateUniformNoise(0.01f, 0.5f)[3], EstimateUniformNoise(0.01f)[3] / 2);
  for (const float unusable : {0.0f, 0.2f, NAN})
    EXPECT_FALSE(HasNoise(EstimateUniformNoise(unusable)));
}

}  // namespace
}  // namespace vorn::test
