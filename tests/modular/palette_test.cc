/*
 * Tests palettes in both directions: looking up indices, building palettes from samples, and the
 * search that decides where a palette pays off. LookUp runs the inverse alone on a palette with
 * known entries, while the forward tests apply a transform, inspect the palette and index channels
 * and often decode the encoded image again. When a palette is applied its entries become a channel
 * in front of the others, counted as a meta channel, and the channels it covers shrink to one
 * channel of indices.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "modular/stream_helpers.h"
#include "vorn/modular/decode/inverse_transforms.h"
#include "vorn/modular/encode/forward_transforms.h"
#include "vorn/modular/encode/palette_search.h"

namespace vorn::test {
namespace {

using ::testing::ElementsAre;
using Color = std::vector<int32_t>;

ModularImage RowOfColors(const std::vector<Color>& pixels, int bit_depth = 8) {
  // Each pixel is a column and each component a channel, so all the colours need as many
  // components as the first.
  return MakeModularImage(
      pixels.size(), 1, pixels[0].size(), [&](int c, int x, int) { return pixels[x][c]; },
      bit_depth);
}

// Component k of explicit entry i is 10 (i + 1) + k.
std::vector<Color> LookUp(const std::vector<int32_t>& indices, ModularTransform transform,
                          int bit_depth = 8) {
  ModularImage image = MakeModularImage(
      indices.size(), 1, transform.num_channels, [&](int, int x, int) { return indices[x]; },
      bit_depth);
  // UpdateChannels only changes the layout: the palette channel appears in front, and one channel
  // of indices remains. The entries are filled in by hand once Shrink has run.
  EXPECT_OK(UpdateChannels(transform, image));
  ModularChannel& palette = image.channels[0];
  EXPECT_OK(palette.Shrink(image.memory));
  for (size_t k = 0; k < palette.height; ++k) {
    for (size_t i = 0; i < palette.width; ++i) palette.Row(k)[i] = 10 * (i + 1) + k;
  }
  EXPECT_OK(UndoTransform(transform, image, {}, {}));
  std::vector<Color> pixels(indices.size());
  for (const ModularChannel& channel : image.channels) {
    for (size_t x = 0; x < pixels.size(); ++x) pixels[x].push_back(channel.Row(0)[x]);
  }
  return pixels;
}

TEST(InversePalette, KnowsTheImplicitEntries) {
  // With two explicit entries, the next 64 indices form a cube with two bits per component, lowest
  // first: digit 1 gives 255 / 4 + 32 = 95. A cube with base 5 digits follows, where digit 3 gives
  // 3 * 255 / 4 = 191, and it repeats after 125. Depths beyond 24 count as 24. Negative indices
  // name 143 deltas, which repeat too, so -145 equals -2; they grow with the depth, from 4 at 8
  // bits to 16 at 10. Components after the third are 0.
  const struct {
    int32_t index;
    int bit_depth;
    Color color;
  } cases[] = {
      {1, 8, {20, 21, 22, 23}},
      {2 + 0b11'10'01, 8, {95, 159, 223, 0}},
      {2, 1, {1, 1, 1, 0}},
      {2 + 3, 31, {14680063, 1 << 21, 1 << 21, 0}},
      {2 + 64 + 4 + 5 * 1 + 25 * 3, 8, {255, 63, 191, 0}},
      {2 + 64 + 125, 8, {0, 0, 0, 0}},
      {-1, 8, {0, 0, 0, 0}},
      {-2, 8, {4, 4, 4, 0}},
      {-3, 10, {-16, -16, -16, 0}},
      {-143, 8, {24, -45, 45, 0}},
      {-145, 8, {4, 4, 4, 0}},
      {INT32_MIN, 8, {0, -32, -32, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(LookUp({c.index}, ModularTransform::Palette(0, 4, 2), c.bit_depth),
                ElementsAre(c.color))
        << c.index;
  }
}

TEST(InversePalette, ClampsTheIndicesOfOneChannelIfItHasEntries) {
  EXPECT_THAT(LookUp({-5, 1, 12}, ModularTransform::Palette(0, 1, 3)),
              ElementsAre(Color{10}, Color{20}, Color{30}));
  // Without explicit entries there is nothing to clamp to, so the implicit ones apply: index -2 is
  // the delta 4 and index 1 the cube value 95.
  EXPECT_THAT(LookUp({-2, 1}, ModularTransform::Palette(0, 1, 0)),
              ElementsAre(Color{4}, Color{95}));
}

TEST(InversePalette, AddsDeltasToThePrediction) {
  ModularTransform transform = ModularTransform::Palette(0, 2, 1);
  // Entry 0 is now a delta and entry 1 the colour. Index 0 adds {10, 11} to the pixel on the left,
  // {20, 21}, and the implicit delta -2 then adds 4 to each component. Index 1 replaces the
  // prediction.
  transform.num_deltas = 1;
  transform.predictor = Predictor::kWest;
  EXPECT_THAT(LookUp({1, 0, -2, 1}, transform),
              ElementsAre(Color{20, 21}, Color{30, 32}, Color{34, 36}, Color{20, 21}));
}

TEST(InversePalette, UndoesAPaletteOfPalettes) {
  const ModularImage original = RandomModularImage(9, 9, 4, 0, 1);
  ModularImage image = Must(original.DeepCopy());
  for (uint32_t c = 0; c < 4; ++c)
    ASSERT_TRUE(Must(ApplyTransform(image, ModularTransform::Palette(2 * c, 1, 2), {}, {})));

  // All four palettes are {0, 1}, which are also the indices into this one.
  ModularTransform outer = ModularTransform::Palette(0, 4, 2);
  ASSERT_OK(UpdateChannels(outer, image));
  // The four inner palettes were meta channels; they are now one channel of indices plus the outer
  // palette.
  EXPECT_EQ(image.num_meta_channels, 2u);
  ASSERT_OK(image.channels[0].Shrink(image.memory));
  for (size_t k = 0; k < 4; ++k)
    std::iota(image.channels[0].Row(k), image.channels[0].Row(k) + 2, 0);
  // UpdateChannels left the list of transforms alone, so the outer palette is recorded here. Being
  // last, it is undone first, which restores the inner palettes before they are needed.
  image.transforms.push_back(outer);

  ASSERT_OK(RevertTransforms(image, {}, {}));
  EXPECT_EQ(image.num_meta_channels, 0u);
  EXPECT_EQ(ContentsOf(image), ContentsOf(original));
}

TEST(ForwardPalette, RanksTheValuesOfOneChannel) {
  // The second pair spans more than 32 signed bits can hold, so a plain difference of the extremes
  // would overflow.
  for (const auto& [low, high] : {std::pair(0, 1000), std::pair(INT32_MIN, INT32_MAX)}) {
    ModularImage image = RowOfColors({{high}, {low}, {7}, {high}});
    // Three distinct values exceed a limit of two. The refusal must leave the image as it was,
    // since the next line uses it again.
    EXPECT_FALSE(Must(ApplyTransform(image, ModularTransform::Palette(0, 1, 2), {}, {})));
    ASSERT_TRUE(Must(ApplyTransform(image, ModularTransform::Palette(0, 1, 3), {}, {})));
    EXPECT_THAT(SamplesOf(image.channels[0]), ElementsAre(low, 7, high));
    EXPECT_THAT(SamplesOf(image.channels[1]), ElementsAre(2, 0, 1, 2));
  }
}

TEST(ForwardPalette, OrdersColorsByUseAndBrightnessAndLeavesRareCubeColorsImplicit) {
  const auto gray = [](int32_t level) { return Color(3, level); };
  std::vector<Color> pixels = {gray(200), gray(20), gray(95)};
  pixels.insert(pixels.end(), 5, gray(10));
  pixels.insert(pixels.end(), 11, gray(255));
  ModularImage image = RowOfColors(pixels);
  ASSERT_TRUE(Must(ApplyTransform(image, ModularTransform::Palette(0, 3, 3), {}, {})));
  // Five colours occur and the limit is 3, yet four entries result: 95 and 255 are cube colours,
  // and of these the often used 255 gets an entry of its own while 95 stays implicit.
  ASSERT_EQ(image.transforms[0].num_colors, 4u);
  // Uses decide first, 11 for 255 and 5 for 10; then 20 goes before 200, each used once, as the
  // darker one.
  EXPECT_THAT(Span<int32_t>(image.channels[0].Row(0), 4), ElementsAre(255, 10, 20, 200));
  // The implicit cube starts after the four entries, and 95 is digit 1 in each component, so the
  // index is 4 + 21 = 25.
  EXPECT_EQ(image.channels[1].Row(0)[2], 4 + 0b01'01'01);
  ExpectDecodesTo(Encode(image), RowOfColors(pixels));
}

TEST(ForwardPalette, DoesNotApplyWithMoreColorsThanTheHeaderCanCount) {
  ModularImage image =
      MakeModularImage(kMaxPaletteColors + 1, 1, 1, [](int, int x, int) { return x; });
  // The limit asked for is far higher than the number of colours, so the refusal comes from
  // kMaxPaletteColors.
  EXPECT_FALSE(Must(ApplyTransform(image, ModularTransform::Palette(0, 1, 1 << 20), {}, {})));
}

TEST(PaletteSearch, ChoosesPalettesThatDecodeExactly) {
  Random random(1);
  const struct {
    const char* name;
    size_t num_channels;
    int bit_depth;
    std::function<int32_t(int, int, int)> sample_at;
    // Of each palette.
    std::vector<uint32_t> components;
  } cases[] = {
      {"few colours", 3, 8, [&](int, int, int) { return random.Int(0, 2) * 100; }, {3}},
      {"two bits", 2, 2, [&](int, int, int) { return random.Int(0, 3); }, {2}},
      {"deep cube colours",
       3,
       28,
       [&](int, int, int) { return random.OneIn(50) ? 1 << 21 : 0; },
       {3}},
      {"noisy alpha",
       4,
       8,
       [&](int c, int, int) { return c < 3 ? random.Int(0, 1) * 90 : random.Int(0, 255); },
       {3}},
      {"sparse channel",
       3,
       16,
       [&](int c, int, int) { return random.Int(0, 50) * (c == 1 ? 257 : 1); },
       {1}},
      {"one colour", 3, 8, [](int c, int, int) { return c + 1; }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ModularImage original =
        MakeModularImage(32, 32, c.num_channels, c.sample_at, c.bit_depth);
    // The copy is needed because the random cases would give other samples if the image were made
    // a second time.
    ModularImage image = Must(original.DeepCopy());
    ASSERT_OK(TryGlobalPalettes(image, {3, 1024, false, 80}, nullptr, {}));
    std::vector<uint32_t> components;
    for (const ModularTransform& palette : image.transforms)
      components.push_back(palette.num_channels);
    EXPECT_EQ(components, c.components);
    ExpectDecodesTo(Encode(image), original);
  }
}

TEST(PaletteSearch, ReportsTheBoundsOfTheIndices) {
  ModularImage image = MakeModularImage(
      32, 32, 1, [](int, int x, int) { return x * 1000; }, 16);
  SampleBounds bounds{17, 65535};
  ASSERT_OK(TryGlobalPalettes(image, {3, 0, false, 80}, &bounds, {}));
  // The bounds start out as those of the samples. The 32 distinct values become indices from 0 to
  // 31, which take 5 bits.
  EXPECT_EQ(bounds.max_value, 31);
  EXPECT_EQ(bounds.bit_count, 5);
}

TEST(PaletteSearch, SlowTiersTakeBackAPaletteThatCostsMore) {
  const ModularImage ramps = MakeModularImage(64, 64, 3, [](int c, int x, int y) {
    // The image has only 8 * 8 = 64 colours, but smooth ramps are already cheap to predict. Tier 2
    // drops the palette again and tier 3 keeps it, and both must decode exactly.
    return c == 0 ? x / 8 : c == 1 ? y / 8 : 0;
  });
  for (const SpeedTier tier : {2, 3}) {
    ModularImage image = Must(ramps.DeepCopy());
    ASSERT_OK(TryGlobalPalettes(image, {tier, 1024, false, 0}, nullptr, {}));
    EXPECT_EQ(image.transforms.size(), tier == 2 ? 0u : 1u);
    ExpectDecodesTo(Encode(image), ramps);
  }
}

TEST(PaletteSearch, StaysWithinTheTransformsThatAHeaderCanCount) {
  const ModularImage original =
      MakeModularImage(8, 4, 300, [](int, int x, int) { return x % 2 * 100; });
  ModularImage image = Must(original.DeepCopy());
  ASSERT_OK(TryGlobalPalettes(image, {3, 0, false, 80}, nullptr, {}));
  ExpectDecodesTo(Encode(image), original);
}

// Were the encoder to predict from anything but what the decoder sees, the errors would add up.
TEST(LossyPalette, StaysCloseToTheImage) {
  for (const auto& [predictor, bit_depth] :
       {std::pair(Predictor::kAverageAll, 8), std::pair(Predictor::kWeighted, 12)}) {
    // Samples at 12 bits are 16 times those at 8, and the error is divided by the same factor, so
    // one bound serves both depths.
    const int scale = 1 << (bit_depth - 8);
    const ModularImage original = MakeModularImage(
        48, 32, 3,
        [&](int c, int x, int y) {
          return scale * (y < 8 ? 40 + 70 * c : 10 + x / 2 * (c + 7) + y / 4 * c);
        },
        bit_depth);
    ModularImage image = Must(original.DeepCopy());
    ModularTransform transform = ModularTransform::Palette(0, 3, 1024);
    transform.lossy_palette = true;
    transform.predictor = predictor;
    ASSERT_TRUE(Must(ApplyTransform(image, transform, {}, {})));
    // The top eight rows share one colour, 40, 110, 180 before scaling. A single explicit entry
    // means that the gradients below are left to implicit entries and deltas.
    EXPECT_EQ(image.transforms[0].num_colors, 1u);
    EXPECT_EQ(image.transforms[0].predictor, predictor);

    // The decoder fills channels that already have their shapes, hence the empty counterpart of
    // the original.
    ModularImage decoded = ShapesOf(original);
    ASSERT_OK(Decode(Encode(image), decoded));
    for (size_t c = 0; c < 3; ++c) {
      const std::vector<int32_t> actual = SamplesOf(decoded.channels[c]),
                                 wanted = SamplesOf(original.channels[c]);
      double squares = 0;
      for (size_t i = 0; i < actual.size(); ++i) squares += std::pow(actual[i] - wanted[i], 2);
      // Half of the smallest implicit delta that changes one channel alone.
      EXPECT_LT(std::sqrt(squares / actual.size()) / scale, 5.5) << bit_depth << " " << c;
    }
  }
}

}  // namespace
}  // namespace vorn::test
