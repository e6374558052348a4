/*
 * Checks the colour, squeeze and palette transforms in three ways: the inverse against formulas
 * written out here, the forward transform followed by its inverse, and the channel shapes that a
 * decoder derives without samples. The helpers work on copies, so each original stays available
 * for comparison. Other tests cover transforms that must be refused, or that must leave the image
 * as it was.
 */
#include <gtest/gtest.h>

#include "support/modular_images.h"
#include "support/thread_pool.h"
#include "vorn/modular/decode/inverse_transforms.h"
#include "vorn/modular/encode/forward_transforms.h"
#include "vorn/modular/squeeze.h"

namespace vorn::test {
namespace {

ModularTransform Squeeze(std::vector<SqueezeStep> steps) {
  ModularTransform transform = ModularTransform::DefaultSqueeze();
  transform.squeeze_steps = std::move(steps);
  return transform;
}

// Checks the forward transform against the shapes that a decoder derives, then undoes it.
void ExpectReversible(const ModularImage& original, ModularTransform transform,
                      RunnerHandle runner = {}) {
  ModularImage image = Must(original.DeepCopy());
  Must(ApplyForwardTransform(transform, image, {}, runner));
  ModularImage shapes = ShapesOf(original);
  // Only shapes are updated here, as in a decoder that has yet to read any samples. If they
  // differed from what the forward transform produced, the decoder would read channels of the
  // wrong size.
  ASSERT_OK(UpdateChannels(transform, shapes));
  ASSERT_EQ(shapes.channels.size(), image.channels.size());
  for (size_t c = 0; c < image.channels.size(); ++c)
    EXPECT_TRUE(shapes.channels[c].HasShapeOf(image.channels[c]));
  ASSERT_OK(UndoTransform(transform, image, {}, runner));
  EXPECT_EQ(ContentsOf(image), ContentsOf(original));
}

TEST(Rct, InverseFollowsTheFormulas) {
  const ModularImage coded = RandomModularImage(7, 2, 3, INT32_MIN, INT32_MAX);
  // Halves as a signed value, rounding down: -3 gives -2. The sums around it stay unsigned,
  // because the samples span all of int32_t and must wrap.
  const auto half = [](uint32_t value) {
    return static_cast<uint32_t>(static_cast<int32_t>(value) >> 1);
  };
  for (uint32_t type = 0; type < 42; ++type) {
    const ModularImage expected = MakeModularImage(7, 2, 3, [&](int channel, int x, int y) {
      const uint32_t a = coded.channels[0].Row(y)[x], b = coded.channels[1].Row(y)[x],
                     c = coded.channels[2].Row(y)[x];
      // Used by the last row only. With a = 10, b = 4, c = 6 it is 7, and that row gives 9, 13, 5.
      const uint32_t middle = a - half(c);
      const uint32_t results[7][3] = {{a, b, c},
                                      {a, b, c + a},
                                      {a, b + a, c},
                                      {a, b + a, c + a},
                                      {a, b + half(a + c), c},
                                      {a, b + half(2 * a + c), c + a},
                                      {middle - half(b) + b, c + middle, middle - half(b)}};
      // The 42 types are six channel orders of seven formulas. Type 27 is order 3, formula 6:
      // result 0 goes to channel 0, result 1 to channel (3 + 1 + 1) % 3 = 2, and result 2 to
      // channel 1.
      const int p = type / 7;
      return static_cast<int32_t>(results[type % 7][channel == p % 3                 ? 0
                                                    : channel == (p + p / 3 + 1) % 3 ? 1
                                                                                     : 2]);
    });
    ModularImage image = Must(coded.DeepCopy());
    ASSERT_OK(UndoTransform(ModularTransform::Rct(0, type), image, {}, {}));
    EXPECT_EQ(ContentsOf(image), ContentsOf(expected)) << type;
    ExpectReversible(coded, ModularTransform::Rct(0, type));
  }
}

// As ISO/IEC 18181-1 words it.
int64_t Tendency(int64_t a, int64_t b, int64_t c) {
  int64_t x = 0;
  if (a >= b && b >= c) {
    x = (4 * a - 3 * c - b + 6) / 12;
    // The two limits keep the first sample of the pair from passing a and the second from passing
    // c. With a = b = 10 and c = 0, x starts at 3 and is cut to 1, which splits the average 10
    // into 10 and 9.
    if (x - (x & 1) > 2 * (a - b)) x = 2 * (a - b) + 1;
    if (x + (x & 1) > 2 * (b - c)) x = 2 * (b - c);
  } else if (a <= b && b <= c) {
    // The mirror image for rising values. For a negative odd x, x & 1 is still 1, so the parity
    // terms work as above.
    x = (4 * a - 3 * c - b - 6) / 12;
    if (x + (x & 1) < 2 * (a - b)) x = 2 * (a - b) - 1;
    if (x - (x & 1) < 2 * (b - c)) x = 2 * (b - c);
  }
  return x;
}

TEST(Squeeze, InverseFollowsTheFormulaAtEveryMagnitude) {
  constexpr int kSize = 21;
  for (const int32_t amplitude : {2, 40, (1 << 18) - 1, 1 << 19, INT32_MAX}) {
    const ModularImage coded = RandomModularImage(kSize, kSize, 2, -amplitude, amplitude);
    for (const bool horizontal : {false, true}) {
      ModularImage image = Must(coded.DeepCopy());
      ASSERT_OK(UndoTransform(Squeeze({{horizontal, true, 0, 1}}), image, {}, {}));
      for (int line = 0; line < kSize; ++line) {
        const auto at = [&](const ModularChannel& c, int i) {
          return horizontal ? c.Row(line)[i] : c.Row(i)[line];
        };
        for (int i = 0; i < kSize; ++i) {
          const int64_t average = at(coded.channels[0], i);
          // The left neighbour is the second sample of the pair before, already undone and
          // checked, so pairs must be taken in order. At either end the average stands in for the
          // missing neighbour. The sum is 64 bits wide, as it can leave the 32-bit range.
          const int64_t difference =
              at(coded.channels[1], i) +
              Tendency(i > 0 ? at(image.channels[0], 2 * i - 1) : average, average,
                       at(coded.channels[0], std::min(i + 1, kSize - 1)));
          // Division truncates toward zero: average 10 with difference 5 gives 12 and 7, with
          // difference -5 it gives 8 and 13.
          ASSERT_EQ(at(image.channels[0], 2 * i), static_cast<int32_t>(average + difference / 2))
              << amplitude;
          ASSERT_EQ(at(image.channels[0], 2 * i + 1),
                    static_cast<int32_t>(average + difference / 2 - difference))
              << amplitude;
        }
      }
    }
  }
}

TEST(Squeeze, IsReversibleAtEverySmallSize) {
  for (size_t width = 1; width <= 20; ++width) {
    for (size_t height = 1; height <= 20; ++height) {
      SCOPED_TRACE(testing::Message() << width << " x " << height);
      // The small amplitude falls on images of one or three channels, the large one on two or
      // four, since both choices follow the parity of width + height.
      const int32_t amplitude = width % 2 == height % 2 ? 9 : 1 << 26;
      ExpectReversible(
          RandomModularImage(width, height, 1 + (width + height) % 4, -amplitude, amplitude),
          ModularTransform::DefaultSqueeze());
    }
  }
}

TEST(Squeeze, DefaultStepsHalveChromaFirstAndThenAlternate) {
  const auto describe = [](size_t width, size_t height, size_t channels) {
    std::string text;
    for (const SqueezeStep& step :
         ChooseDefaultSqueezeSteps(RandomModularImage(width, height, channels, 0, 0))) {
      text += (step.horizontal ? "H" : "V") + std::to_string(step.begin_channel) +
              std::to_string(step.num_channels) + (step.in_place ? " " : "> ");
    }
    return text;
  };
  // Width goes 100, 50, 25, 13, 7 and height 60, 30, 15, 8, until neither exceeds 8. The wider
  // image starts horizontally, the square one below vertically. The mark > means that residuals
  // are not placed next to their channels.
  EXPECT_EQ(describe(100, 60, 3), "H12> V12> H03 V03 H03 V03 H03 V03 H03 ");
  EXPECT_EQ(describe(9, 9, 1), "V01 H01 ");
  EXPECT_EQ(describe(8, 8, 2), "");
  EXPECT_EQ(describe(9, 9, 0), "");
}

TEST(ModularTransforms, AreReversibleOnThreads) {
  const ThreadPool pool(3);
  // Samples of 0 to 3 in three channels make at most 64 colours, which is what the palette below
  // allows.
  const ModularImage image = RandomModularImage(261, 35, 3, 0, 3);
  for (const ModularTransform& transform :
       {ModularTransform::Rct(0, 20), ModularTransform::DefaultSqueeze(),
        ModularTransform::Palette(0, 3, 64)}) {
    ExpectReversible(image, transform, pool.runner());
  }
}

TEST(ModularTransforms, DecoderRefusesThoseThatDoNotFitTheChannels) {
  const ModularTransform palette = ModularTransform::Palette(0, 1, 4);
  const SqueezeStep halve(true, true, 0, 1);
  const struct {
    const char* name;
    std::vector<ModularTransform> transforms;
  } cases[] = {
      {"past the end", {ModularTransform::Rct(2, 6)}},
      {"unequal shapes", {Squeeze({halve}), ModularTransform::Rct(0, 6)}},
      {"palette of meta and other channels", {palette, ModularTransform::Palette(0, 2, 4)}},
      {"squeeze of meta and other channels", {palette, Squeeze({{true, true, 0, 2}})}},
      {"meta channel not in place", {palette, Squeeze({{true, false, 0, 1}})}},
      {"empty channel", {Squeeze({halve, halve, halve, {true, true, 1, 1}})}},
      {"shift above 30", {Squeeze(std::vector<SqueezeStep>(32, halve))}},
  };
  for (const auto& c : cases) {
    ModularImage image = RandomModularImage(4, 1, 4, 0, 0);
    std::vector<ModularTransform> transforms = c.transforms;
    for (size_t i = 0; i < transforms.size(); ++i) {
      // All but the last transform must be accepted with code 0, and the last refused with code 1.
      // In the empty channel case, width 4 is halved to 2, 1 and 1, and the third residual has no
      // columns left to squeeze.
      EXPECT_EQ(UpdateChannels(transforms[i], image).code(), i + 1 == transforms.size()) << c.name;
    }
  }
}

TEST(ModularTransforms, CannotMultiplyChannelsWithoutBound) {
  ModularImage image(DefaultMemoryManager());
  // Each side needs nine halvings from 4096 to 8, and each of these 18 steps adds a residual for
  // every channel, so about 95000 channels would result.
  for (size_t c = 0; c < 5000; ++c) image.channels.emplace_back(1 << 12, 1 << 12);
  ModularTransform squeeze = ModularTransform::DefaultSqueeze();
  EXPECT_ERROR(UpdateChannels(squeeze, image));
}

TEST(ModularTransforms, ThoseThatDoNotApplyChangeNothing) {
  const ModularImage original = RandomModularImage(8, 8, 3, 0, 255);
  // The squeeze has a valid first step, which leaves four channels, and a second that starts at
  // channel 4, past the end. The first step must therefore not remain in the image when the second
  // fails.
  for (const ModularTransform& transform :
       {ModularTransform::Rct(0, 0), ModularTransform::Rct(1, 6),
        ModularTransform::Palette(0, 3, 63), ModularTransform::Palette(1, 1, 20),
        Squeeze({{true, true, 0, 1}, {true, true, 4, 1}})}) {
    ModularImage image = Must(original.DeepCopy());
    EXPECT_FALSE(Must(ApplyTransform(image, transform, {}, {})));
    EXPECT_TRUE(image.transforms.empty());
    EXPECT_EQ(ContentsOf(image), ContentsOf(original));
  }
}

}  // namespace
}  // namespace vorn::test
