/*
 * Checks how encoding parameters, image headers and frame info turn into the fields of a frame
 * header. Each test changes the fixture's members and then calls Make, which normalises a copy of
 * the parameters, derives the pass list from that copy and hands both to MakeFrameHeader. Since
 * the copy is dropped, a test can call Make repeatedly without its own settings being altered.
 */
#include "vorn/encoder/frame/frame_header_choices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/expect_status.h"

namespace vorn::test {
namespace {

class FrameHeaderChoices : public testing::Test {
 protected:
  FrameHeaderChoices() {
    // The same size as the defaults of Make, so a frame covers the whole image unless a test asks
    // for another size.
    EXPECT_OK(headers_.size.Set(1000, 400));
    headers_.metadata.xyb_encoded = true;
  }

  ValueOrStatus<FrameHeader> Make(uint32_t width = 1000, uint32_t height = 400) {
    EncodingParams params = params_;
    params.Normalize();
    const FrameInput input(DefaultMemoryManager(), width, height, 0);
    return MakeFrameHeader(headers_, params, params.MakePassList(), info_, input);
  }

  CodestreamHeaders headers_;
  EncodingParams params_;
  FrameEncodeInfo info_;
};

TEST_F(FrameHeaderChoices, FiltersFollowDistanceAndDecodingSpeed) {
  // The distance switches on the Gabor filter first and then adds EPF iterations. A higher
  // decoding speed takes them away again: at distance 1.5 the iterations go from 2 to 1 at speed 2
  // and to 0 at speed 3, and speed 4 drops the Gabor filter too.
  const struct {
    float distance;
    int decoding_speed;
    uint32_t epf_iterations;
    bool gabor;
  } cases[] = {{0.5f, 0, 0, false}, {0.69f, 0, 0, true}, {0.7f, 0, 1, true}, {1.5f, 0, 2, true},
               {4.0f, 1, 3, true},  {1.5f, 2, 1, true},  {1.5f, 3, 0, true}, {1.5f, 4, 0, false}};
  for (const auto& c : cases) {
    params_.distance = c.distance;
    params_.decoding_speed_tier = c.decoding_speed;
    const RestorationFilter filter = Must(Make()).restoration_filter;
    EXPECT_EQ(filter.epf_iterations, c.epf_iterations) << &c - cases;
    EXPECT_EQ(filter.gabor, c.gabor) << &c - cases;
  }
}

TEST_F(FrameHeaderChoices, SmallModularFramesAreOneGroup) {
  params_.modular_mode = true;
  // A width of 400 still gets the larger shift; one more column brings it down to 1.
  EXPECT_EQ(Must(Make(400, 400)).group_size_shift, 2u);
  EXPECT_EQ(Must(Make(401, 400)).group_size_shift, 1u);
}

TEST_F(FrameHeaderChoices, LargeDistancesHalveTheResolution) {
  params_.distance = 24;
  EXPECT_EQ(Must(Make()).upsampling, 2u);
  // Make left the distance at 24, so the effect of Normalize can be seen here: the halved frame is
  // coded at distance 7, while secondary_distance keeps the 24 that was asked for.
  params_.Normalize();
  EXPECT_EQ(params_.distance, 7);
  EXPECT_EQ(params_.secondary_distance, 24);
}

TEST_F(FrameHeaderChoices, DownsampledInputStandsForTheFullSize) {
  params_.resampling = 4;
  params_.already_downsampled = true;
  // The input size is multiplied by the resampling: 250x100 times 4 is the full 1000x400 and needs
  // no crop, and a width of 100 stands for 400.
  EXPECT_FALSE(Must(Make(250, 100)).custom_size_or_origin);
  EXPECT_EQ(Must(Make(100, 100)).xsize, 400u);
}

TEST_F(FrameHeaderChoices, ExtraChannelsBlendByTheirKind) {
  for (const ExtraChannelType type :
       {ExtraChannelType::kDepth, ExtraChannelType::kAlpha, ExtraChannelType::kBlack}) {
    headers_.metadata.extra_channels.emplace_back().type = type;
  }
  info_.blends = true;
  const FrameHeader header = Must(Make());
  // Alpha was added second, after depth, so its index is 1.
  EXPECT_EQ(header.blending.alpha_channel, 1u);
  const auto mode = [](BlendMode value) { return testing::Field(&BlendingInfo::mode, value); };
  EXPECT_THAT(header.extra_channel_blending,
              ElementsAre(mode(BlendMode::kAdd), mode(BlendMode::kBlend), mode(BlendMode::kBlend)));

  // The three channels have indices 0 to 2, so 3 names none of them and the header is refused.
  info_.blend_alpha = 3;
  EXPECT_FALSE(Make().ok());
}

TEST_F(FrameHeaderChoices, PassesAnnounceWhereEachResolutionIsComplete) {
  // The second number of a pass is its shift, the third the downsampling it is good enough for.
  // Passes 1 and 2 both name 2, so that resolution is complete only with pass 2, and the final
  // pass with its 0 adds no entry.
  const ProgressivePassList custom{4, {{{2, 0, 4}, {3, 1, 2}, {3, 0, 2}, {8, 0, 0}}}};
  params_.custom_progressive_passes = &custom;
  const PassesInfo passes = Must(Make()).passes;
  EXPECT_EQ(passes.shift[1], 1u);
  ASSERT_EQ(passes.num_downsample, 2u);
  EXPECT_THAT(Span<const uint32_t>(passes.downsample).first(2), testing::ElementsAre(4, 2));
  EXPECT_THAT(Span<const uint32_t>(passes.last_pass).first(2), testing::ElementsAre(0, 2));
}

// A decoder assumes 2 for both.
TEST_F(FrameHeaderChoices, MatrixScalesAreNeutralWithoutXyb) {
  headers_.metadata.xyb_encoded = false;
  params_.color_transform = ColorTransform::kNone;
  EXPECT_EQ(Must(Make()).x_qm_scale, 2u);
  EXPECT_EQ(Must(Make()).b_qm_scale, 2u);
}

}  // namespace
}  // namespace vorn::test
