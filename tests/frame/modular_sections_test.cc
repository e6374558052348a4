// Modular channels that are spread over groups, LF groups and passes, through the public decoder.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "frame/reference_frame.h"
#include "support/render_formulas.h"
#include "support/thread_pool.h"

namespace vorn::test {
namespace {

// Fills modular channels with scrambled samples, has them coded in various section layouts, and
// compares the decoded last frame with pictures computed in double precision. Sample feeds both
// sides: the encoder through SampleFrame and the expectation through SamplePicture, so the two
// must agree on channel numbers and sizes. Where colours are transformed or channels upsampled,
// the reference functions turn those pictures into the expected pixels.
constexpr double kTolerance = 1e-6;

// Gives multiples of 85, which SamplePicture divides by 255: 85 becomes 1/3 and 255 becomes 1.
int32_t Sample(size_t c, size_t x, size_t y) { return 85 * Scramble(0, 3, {c, x, y}); }

DoublePlane SamplePicture(size_t c, int xsize, int ysize) {
  return DoublePlane(xsize, ysize, [&](int x, int y) { return Sample(c, x, y) / 255.0; });
}

FrameRecipe SampleFrame(const StreamBuilder& stream) {
  FrameRecipe frame = stream.ModularFrame();
  frame.header.group_size_shift = 0;
  frame.sample = Sample;
  return frame;
}

// Pass i completes the resolution 1 / factors[i], and one more pass follows.
void SetDownsampledPasses(std::initializer_list<uint32_t> factors, FrameRecipe& frame) {
  PassesInfo& passes = frame.header.passes;
  for (const uint32_t factor : factors) {
    // Entries are appended, so the list must be empty before the call. Factors {4, 2} give
    // last_pass {0, 1} and downsample {4, 2}, and three passes in all. The count may rise only
    // after both arrays have used it as their index.
    passes.last_pass[passes.num_downsample] = passes.num_downsample;
    passes.downsample[passes.num_downsample++] = factor;
  }
  passes.num_passes = passes.num_downsample + 1;
}

TEST(ModularSections, MayBePermutedAndArriveInPiecesOnThreads) {
  struct Case {
    const char* name;
    int xsize;
    int ysize;
    std::function<void(FrameRecipe&)> change;
  };
  const Case kCases[] = {
      {"one pixel", 1, 1, [](FrameRecipe&) {}},
      {"one whole group", 128, 128, [](FrameRecipe&) {}},
      {"six groups", 257, 129, [](FrameRecipe&) {}},
      {"large groups", 1030, 3, [](FrameRecipe& f) { f.header.group_size_shift = 3; }},
      {"squeezed into LF groups and passes", 1100, 40,
       [](FrameRecipe& f) {
         f.transforms = {ModularTransform::Rct(0, kRctYCoCg), ModularTransform::DefaultSqueeze()};
         SetDownsampledPasses({4, 2}, f);
       }},
  };
  const ThreadPool pool(3);
  for (const Case& test : kCases) {
    StreamBuilder stream(test.xsize, test.ysize);
    stream.headers.metadata.extra_channels.resize(1);
    FrameRecipe frame = SampleFrame(stream);
    frame.global_tree = true;
    frame.toc_shuffle = 3;
    // Runs after the defaults are set, so that a case can override them. With groups of 128, 257
    // by 129 makes 3 x 2 groups; a shift of 3 widens them to 1024, of which 1030 pixels still need
    // two.
    test.change(frame);
    stream.AddFrame(frame);

    DoublePlanes expected;
    for (size_t c = 0; c < 4; ++c) expected.push_back(SamplePicture(c, test.xsize, test.ysize));
    DecodeOptions in_pieces = DecodeOptions().Runner(pool.runner()).Pieces(500);
    EXPECT_TRUE(AreNear(DecodeLastFrame(stream), expected, kTolerance)) << test.name;
    EXPECT_TRUE(AreNear(DecodeLastFrame(stream, in_pieces), expected, kTolerance)) << test.name;
  }
}

TEST(ModularSections, MayHoldSubsampledChroma) {
  StreamBuilder stream(271, 131);
  FrameRecipe frame = SampleFrame(stream);
  frame.header.color_transform = ColorTransform::kYCbCr;
  // The modes are sampling factors relative to the largest, so mode 1 keeps channel 1 at full
  // size. Mode 0 halves both directions and mode 2 only the height. Odd sizes round up: 271 to 136
  // and 131 to 66.
  frame.header.chroma_subsampling.modes = {0, 1, 2};
  stream.AddFrame(frame);
  const DoublePlanes channels = {SamplePicture(0, 136, 66), SamplePicture(1, 271, 131),
                                 SamplePicture(2, 271, 66)};
  EXPECT_TRUE(
      AreNear(DecodeLastFrame(stream), ReferenceColors(frame.header, channels), kTolerance));
}

TEST(ModularSections, HoldXybAsYThenXThenBMinusYInTheStepsOfTheLfImage) {
  constexpr std::array<float, 3> kSteps = {0x1p-14f, 0x1p-9f, 0x1.8p-10f};
  // The first is rendered from the full image and the second group by group.
  for (const int xsize : {21, 150}) {
    StreamBuilder stream(xsize, 5);
    stream.headers.metadata.xyb_encoded = true;
    stream.headers.metadata.color_encoding = LinearSrgbColorEncoding();
    FrameRecipe frame = SampleFrame(stream);
    frame.lf_factors = kSteps;
    stream.AddFrame(frame);

    // Coded channels 0 and 1 swap places to give X and Y. B was coded as a difference, so Y is
    // added in integers before scaling: 170 and 85 give 255 * 1.5 / 1024, about 0.3735.
    const DoublePlanes xyb = {
        DoublePlane(xsize, 5, [&](int x, int y) { return Sample(1, x, y) * kSteps[0]; }),
        DoublePlane(xsize, 5, [&](int x, int y) { return Sample(0, x, y) * kSteps[1]; }),
        DoublePlane(xsize, 5,
                    [&](int x, int y) { return (Sample(2, x, y) + Sample(0, x, y)) * kSteps[2]; })};
    EXPECT_TRUE(AreNear(DecodeLastFrame(stream), ReferenceColors(frame.header, xyb), 1e-5))
        << xsize;
  }
}

// Such a channel arrives in the LF groups, or in an early pass, long before the colours.
TEST(ModularSections, SmallExtraChannelsOfVarDctFramesWaitForTheColours) {
  for (const auto& [dim_shift, xsize] : {std::pair(3, 2100), {1, 600}}) {
    StreamBuilder stream(xsize, 16);
    stream.headers.metadata.extra_channels.resize(1);
    stream.headers.metadata.extra_channels[0].dim_shift = dim_shift;
    FrameRecipe frame = RandomVarDctFrame(stream);
    frame.sample = Sample;
    // Pass 0 completes half the resolution, which is all that the channel with dim_shift 1 has:
    // 300 of 600 columns. With dim_shift 3, 2100 columns shrink to 263.
    SetDownsampledPasses({2}, frame);
    stream.AddFrame(frame);

    const int factor = 1 << dim_shift;
    DoublePlanes expected = ReferenceVarDctPixels(frame);
    // The colours are not modular here, so the extra channel is channel 0 of the sample function,
    // and not channel 3 as in a modular frame.
    expected.push_back(
        ReferenceUpsample(SamplePicture(0, (xsize + factor - 1) / factor, 16 / factor),
                          stream.headers.transform_data, factor, xsize, 16));
    EXPECT_TRUE(AreNear(DecodeLastFrame(stream), expected, 2e-5)) << dim_shift;
  }
}

}  // namespace
}  // namespace vorn::test
