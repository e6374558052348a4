// The group-by-group pipeline against the whole-frame one.

#include <algorithm>
#include <cstring>
#include <ostream>

#include "render/test_pipeline.h"
#include "support/thread_pool.h"
#include "support/tracking_memory.h"
#include "vorn/base/integer_math.h"
#include "vorn/render/stages/chroma_upsample.h"
#include "vorn/render/stages/color_stage.h"
#include "vorn/render/stages/epf.h"
#include "vorn/render/stages/gabor.h"
#include "vorn/render/stages/noise.h"
#include "vorn/render/stages/upsample.h"
#include "vorn/render/stages/ycbcr.h"

namespace vorn::test {
namespace {

constexpr size_t kExtraChannel = 3;
constexpr size_t kNumOutputChannels = 4;

// Like patches and splines, it works in place and depends on the position, so that a sample that it
// misses or meets twice shows.
class StampStage final : public ColorStage {
 public:
  const char* Name() const override { return "Stamp"; }

  Status ReserveThreadScratch(size_t /*num_threads*/, size_t max_xsize) override {
    max_xsize_ = max_xsize;
    return Status::Ok();
  }

  Status RenderRow(StageRows rows, const RowSegment& segment) override {
    // A segment wider than the pipeline announced fails the render, so the tests also check that
    // promise.
    VORN_REQUIRE(segment.xsize <= max_xsize_);
    for (size_t i = 0; i < segment.xsize; ++i) {
      // Row y changes only channel y % 3, by 0 to 10 thousandths. With x = 5 and y = 2, for
      // example, the first sample of channel 2 gains (35 + 6) % 11 = 8 thousandths.
      rows[segment.y % 3].In()[i] += ((segment.x + i) * 7 + segment.y * 3) % 11 * 0.001f;
    }
    return Status::Ok();
  }

 private:
  size_t max_xsize_ = 0;
};

class CanvasStage final : public RenderStage {
 public:
  // Stands in the middle of a chain. Samples inside the frame pass through untouched, because the
  // channels are used in place and RenderRow does nothing; RenderRowOutsideFrame makes up the rest
  // of the canvas.
  explicit CanvasStage(const CanvasGeometry& canvas) : canvas_(canvas) {}

  const char* Name() const override { return "Canvas"; }
  StageChannelUse ChannelUse(size_t channel) const override {
    return channel < kNumOutputChannels ? StageChannelUse::kInPlace : StageChannelUse::kNotUsed;
  }
  std::optional<CanvasGeometry> FullImageGeometry() const override { return canvas_; }
  Status RenderRow(StageRows, const RowSegment&) override { return Status::Ok(); }

  void RenderRowOutsideFrame(StageRows rows, const RowSegment& segment) const override {
    for (size_t c = 0; c < kNumOutputChannels; ++c) {
      // The value tells the position: the sample at x = 5, y = 2 of channel 1 is 5 + 2000 + 1 =
      // 2006, and the next one is 2007. A row that lands in the wrong place therefore differs from
      // the expected one.
      std::iota(rows[c].In(), rows[c].In() + segment.xsize, segment.x + 1000.0f * segment.y + c);
    }
  }

 private:
  CanvasGeometry canvas_;
};

struct Chain {
  const char* name;
  // 'h' and 'v' upsample chroma, 'g' smooths, '0' to '2' are EPF passes, 'e' upsamples the extra
  // channel and 'u' the colours, 's' stamps, 'n' adds noise and 'y' converts colours.
  const char* stages;
  // The factor for the whole frame, which also sets its size; 'u' must be among the stages when it
  // is not 1. The extra channel has its own factor, which 'e' applies.
  size_t upsampling = 1;
  size_t extra_upsampling = 1;
  std::optional<CanvasGeometry> canvas = {};
};

// GoogleTest finds this function by its name and uses it for the suffix of the test names, so the
// names in kChains must be unique and made of letters and digits.
void PrintTo(const Chain& chain, std::ostream* out) { *out << chain.name; }

// A pipeline for one of the chains, with random input. Its memory starts out full of NaN.
class Fixture {
 public:
  Fixture(const Chain& chain, int coded_xsize, int coded_ysize, bool whole_frame = false)
      : chain_(chain), whole_frame_(whole_frame) {
    // The last coded pixel is only partly inside the frame.
    const size_t cut = chain.upsampling / 2;
    // With 3 coded pixels and upsampling by 8, the frame is 3 * 8 - 4 = 20 wide, and half of the
    // last coded pixel lies outside. Without upsampling the cut is 0.
    sizes_ = SizesOf(coded_xsize * chain.upsampling - cut, coded_ysize * chain.upsampling - cut,
                     chain.upsampling);
    // One value for each block. It comes from the default manager rather than from `memory`, so
    // that it is not among the allocations that a test counts or refuses.
    inverse_sigma_ =
        Must(FloatPlane::Create(DefaultMemoryManager(), sizes_.xsize_blocks, sizes_.ysize_blocks));
    // The seed is fixed because two fixtures of the same chain and size must filter with the same
    // values to be comparable.
    Random random(2);
    for (size_t y = 0; y < inverse_sigma_.ysize(); ++y) {
      std::generate_n(inverse_sigma_.Row(y), inverse_sigma_.xsize(),
                      [&] { return random.OneIn(3) ? -10 : random.Float(-0.2f, -0.01f); });
    }
  }

  // Call this once, before any Feed: it appends to `input`, and the stages keep pointers to
  // members of this fixture. A refused allocation comes back as an error status.
  Status Build(size_t num_threads = 1, bool use_group_ids = false) {
    const bool has_noise = std::strchr(chain_.stages, 'n') != nullptr;
    // Noise needs three more channels, which follow the output channels. The noise stages get
    // kNumOutputChannels as the place where these begin.
    StagePipelineBuilder builder(memory.manager(), kNumOutputChannels + (has_noise ? 3 : 0),
                                 whole_frame_);
    for (const char* code = chain_.stages; *code; ++code) AddStages(*code, builder);
    // The samples are kept once before the canvas, in the frame's own coordinates. The stamp after
    // the canvas then shows whether later stages meet every canvas sample once, including those
    // that the canvas stage made up.
    if (chain_.canvas) {
      VORN_TRY(
          builder.AppendStage(std::make_unique<CaptureStage>(kNumOutputChannels, &before_canvas)));
      VORN_TRY(builder.AppendStage(std::make_unique<CanvasStage>(*chain_.canvas)));
      AddStages('s', builder);
    }
    VORN_TRY(builder.AppendStage(
        std::make_unique<CaptureStage>(kNumOutputChannels, &output, &write_counts)));
    VORN_TRY_ASSIGN(pipeline, builder.Build(sizes_));
    // Only the finished chain knows the resolution of each input channel, since it depends on the
    // stages that upsample it. Hence the input is made after the build.
    for (size_t c = 0; c < pipeline->chain().NumChannels(); ++c) {
      const ChannelSize size = pipeline->chain().InputSize(c);
      input.push_back(RandomPlanes(1, size.xsize, size.ysize, 0, 0.1f, c)[0]);
    }
    return pipeline->ConfigureThreads(num_threads, use_group_ids);
  }

  size_t num_groups() const { return sizes_.num_groups; }

  Status Feed(size_t group, size_t thread = 0) {
    // The samples are written through one PipelineGroupInput and submitted through another, so
    // they have to stay in the pipeline between the two.
    FillGroup(*pipeline, sizes_, input, group, thread);
    return PipelineGroupInput(*pipeline, group, thread).Submit();
  }

  void FeedInOrder() {
    for (size_t group = 0; group < num_groups(); ++group) ASSERT_OK(Feed(group));
  }

  // Declared before the pipeline so that it is destroyed after it, when the pipeline has given its
  // blocks back.
  TrackingMemory memory;
  std::unique_ptr<StagePipeline> pipeline;
  DoublePlanes input;
  DoublePlanes before_canvas;
  DoublePlanes output;
  DoublePlane write_counts{0, 0};

 private:
  void AddStages(char code, StagePipelineBuilder& builder) {
    // A stage that is refused here is recorded as a test failure, but the build goes on.
    const auto add = [&](auto stage) { EXPECT_OK(builder.AppendStage(std::move(stage))); };
    const auto upsample = [&](size_t channel, size_t factor) {
      // The upsampler takes the logarithm of the factor, 3 for 8, so the factors in the chains
      // must be powers of two.
      add(MakeStageUpsample(std::make_shared<Upsampler>(TransformDataHeader(), FloorLog2(factor)),
                            channel));
    };
    const RestorationFilter filter;
    if (code == 'h' || code == 'v') {
      const ChromaAxis axis = code == 'h' ? ChromaAxis::kHorizontal : ChromaAxis::kVertical;
      // Channel 1 keeps its full resolution; only channels 0 and 2 are subsampled.
      for (size_t c : {0, 2}) add(MakeStageChromaUpsample(c, axis));
    } else if (code == 'g') {
      add(MakeStageGaborLike(filter));
    } else if (code == 'e') {
      upsample(kExtraChannel, chain_.extra_upsampling);
    } else if (code == 'u') {
      for (size_t c : {0, 1, 2}) upsample(c, chain_.upsampling);
    } else if (code == 's') {
      add(std::make_unique<StampStage>());
    } else if (code == 'n') {
      add(MakeStageConvNoise(kNumOutputChannels));
      add(MakeStageAddNoise({0.5f, 1, 0.2f}, ChromaFromLumaMap(), kNumOutputChannels));
    } else if (code == 'y') {
      add(MakeStageYcbcr());
    } else {
      // Every other character ends up here, and '2' gives pass 2. A new letter needs its own
      // branch above, or it would be taken for a pass number.
      add(MakeStageEpf(memory.manager(), filter, inverse_sigma_, code - '0'));
    }
  }

  const Chain chain_;
  const bool whole_frame_;
  FrameSizes sizes_;
  FloatPlane inverse_sigma_;
};

// The tolerance is 0, so the results must be equal to the bit of a sample's value. `before_canvas`
// is empty on both sides when the chain has no canvas. Write counts are left to the caller, as a
// group that is rendered again counts its samples again.
void ExpectSameResult(const Fixture& actual, const Fixture& expected) {
  EXPECT_TRUE(AreNear(actual.output, expected.output, 0));
  EXPECT_TRUE(AreNear(actual.before_canvas, expected.before_canvas, 0));
}

// A canvas has its size first and then the position of the frame on it. At -1000, even the widest
// frame, 265 pixels, ends left of the canvas. At -251, a frame of 134 coded pixels is 267 wide
// after upsampling by 2, and its last 16 columns are on the canvas.
const Chain kChains[] = {
    {"Nothing", ""},
    {"InPlaceOnly", "sy"},
    {"Gabor", "gy"},
    {"Epf1", "1"},
    {"Lossy", "g12sy"},
    {"AllFilters", "g012s"},
    {"Chroma420", "hvy"},
    {"Chroma440WithOddBorder", "vg1y"},
    {"Chroma420AllFilters", "hvg012y"},
    {"ExtraChannelUpsampled", "ges", 1, 8},
    {"FeaturesBeforeUpsampling", "sue", 2, 2},
    {"Chroma422AllFiltersUpsampled", "hg012esu", 2, 4},
    {"Upsampled4WithNoise", "1sueny", 4, 4},
    {"Upsampled8", "sue", 8, 8},
    {"Noise", "gn"},
    {"FrameInsideCanvas", "g", 1, 1, CanvasGeometry{{300, 150}, 5, 3}},
    {"FrameAroundCanvas", "g1", 1, 1, CanvasGeometry{{130, 135}, -3, -2}},
    {"FrameAcrossCorner", "ue", 2, 2, CanvasGeometry{{270, 40}, -251, 31}},
    {"FrameOffCanvas", "", 1, 1, CanvasGeometry{{20, 20}, -1000, 7}},
};

class GroupRowPipelineTest : public testing::TestWithParam<Chain> {};

// Groups are 128 pixels square. Frames that end just after an edge between them are the hard ones.
TEST_P(GroupRowPipelineTest, EqualsTheWholeFramePipelineInAnyOrder) {
  std::vector<std::pair<int, int>> sizes = {{1, 1},   {2, 3},   {7, 2},   {128, 9}, {129, 1},
                                            {134, 5}, {135, 3}, {137, 2}, {143, 4}, {265, 6},
                                            {3, 129}, {2, 134}, {5, 141}, {1, 263}};
  // This is the one size with two groups in both directions, and so with a corner where four
  // groups meet. Chains that upsample by 4 or 8 go without it.
  if (GetParam().upsampling <= 2) sizes.push_back({134, 139});
  for (const auto& [xsize, ysize] : sizes) {
    Fixture expected(GetParam(), xsize, ysize, /*whole_frame=*/true);
    ASSERT_OK(expected.Build());
    expected.FeedInOrder();

    // Groups are numbered row by row. {2, 0, 1} renders both ends before the middle, and {3, 0, 2,
    // 1} starts with two groups that touch only at a corner.
    std::vector<std::vector<size_t>> orders = {{0}};
    if (expected.num_groups() == 2) orders = {{0, 1}, {1, 0}};
    if (expected.num_groups() == 3) orders = {{0, 1, 2}, {2, 0, 1}};
    if (expected.num_groups() == 4)
      orders = {{0, 1, 2, 3}, {3, 2, 1, 0}, {3, 0, 2, 1}, {1, 0, 3, 2}};
    for (const std::vector<size_t>& order : orders) {
      SCOPED_TRACE(testing::Message()
                   << xsize << " x " << ysize << " in the order " << testing::PrintToString(order));
      Fixture actual(GetParam(), xsize, ysize);
      ASSERT_OK(actual.Build());
      for (const size_t group : order) ASSERT_OK(actual.Feed(group));
      ExpectSameResult(actual, expected);
      // Equal samples do not prove that each was written once, because a second write of the same
      // value would not show. The counts do.
      EXPECT_TRUE(AreNear({actual.write_counts}, {expected.write_counts}, 0));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Chains, GroupRowPipelineTest, testing::ValuesIn(kChains),
                         testing::PrintToStringParamName());

TEST(GroupRowPipeline, GivesTheSameOnThreads) {
  // A frame of 270 x 262 has 3 x 3 groups, so the middle one has neighbours on all sides that
  // other threads may be rendering.
  const Chain chain = {"", "hvg12esny", 1, 2, CanvasGeometry{{300, 280}, 9, -4}};
  Fixture expected(chain, 270, 262, /*whole_frame=*/true);
  ASSERT_OK(expected.Build());
  expected.FeedInOrder();

  Fixture actual(chain, 270, 262);
  // The pipeline is built when the number of threads is known, before any group is fed. The number
  // of groups is available earlier, as the constructor of the fixture computes the sizes.
  ASSERT_OK(RunParallel(
      ThreadPool(4).runner(), actual.num_groups(),
      [&](size_t count) { return actual.Build(count); },
      [&](uint32_t group, size_t thread) { return actual.Feed(group, thread); }));
  ExpectSameResult(actual, expected);
}

// As when a progressive frame was flushed: one group has new samples, and another is only
// submitted.
TEST(GroupRowPipeline, RendersGroupsAgainFromTheirOwnUnchangedInput) {
  // The stamp works in place. If it changed the stored input of group 3, that group would be
  // stamped twice when it is only submitted again. The second chain adds filters, which carry
  // changes over group edges.
  for (const Chain& chain : {Chain{"", "sy"}, Chain{"", "sg1"}}) {
    Fixture actual(chain, 140, 135);
    ASSERT_OK(actual.Build(1, /*use_group_ids=*/true));
    actual.FeedInOrder();
    // This is the last sample of group 0, at the corner where all four groups meet, so with the
    // filters the change also reaches the other groups.
    actual.input[1].At(127, 127) += 0.01;
    actual.pipeline->ResetGroupProgress(0);
    actual.pipeline->ResetGroupProgress(3);
    ASSERT_OK(actual.Feed(0));
    ASSERT_OK(PipelineGroupInput(*actual.pipeline, 3, 0).Submit());

    Fixture expected(chain, 140, 135, /*whole_frame=*/true);
    ASSERT_OK(expected.Build());
    // The input is replaced after Build, which fills it with random samples, and before the groups
    // are fed.
    expected.input = actual.input;
    expected.FeedInOrder();
    ExpectSameResult(actual, expected);
  }
}

TEST(GroupRowPipeline, ReportsEveryFailedAllocation) {
  const Chain chain = {"", "g1ue", 2, 2, CanvasGeometry{{10, 10}}};
  // Attempt n refuses allocation n of a new fixture. The loop ends at the first attempt that
  // builds, and the assertion demands that nothing was refused in it.
  for (size_t call = 0;; ++call) {
    Fixture fixture(chain, 130, 130);
    fixture.memory.FailCall(call);
    const bool built = fixture.Build().ok();
    ASSERT_EQ(built, fixture.memory.refusals() == 0) << call;
    if (built) break;
  }
}

TEST(GroupRowPipeline, NeedsLittleMemoryForATinyFrameWithHugeGroups) {
  TrackingMemory memory;
  StagePipelineBuilder builder(memory.manager(), 1);
  DoublePlanes output;
  ASSERT_OK(builder.AppendStage(
      MakeStageUpsample(std::make_shared<Upsampler>(TransformDataHeader(), 3), 0)));
  ASSERT_OK(builder.AppendStage(std::make_unique<CaptureStage>(1, &output)));
  ASSERT_OK(Must(builder.Build(SizesOf(1, 1, 8, 3)))->ConfigureThreads(1, false));
  // Even with groups of 128 coded pixels, one plane of floats for a group upsampled by 8 would
  // take 1024 * 1024 * 4 bytes, or 4 MiB. The bound holds only if buffers follow the size of the
  // frame. The peak also covers blocks that were freed with the pipeline.
  EXPECT_LT(memory.peak_bytes(), 64u << 10);
}

TEST(StagePipelineBuilder, RefusesStagesThatDoNotFitTogether) {
  const auto build = [](auto... stages) {
    StagePipelineBuilder builder(DefaultMemoryManager(), kNumOutputChannels);
    // The fold stops at the first stage that is refused, so a chain can fail either here or in
    // Build.
    const bool appended = (builder.AppendStage(std::move(stages)).ok() && ...);
    return appended && builder.Build(SizesOf(8, 8)).ok();
  };
  const auto gabor = [] { return MakeStageGaborLike(RestorationFilter()); };
  const auto canvas = [] { return std::make_unique<CanvasStage>(CanvasGeometry{{8, 8}}); };
  // The one good chain shows that the stages themselves are fine. An in-place stage may follow the
  // canvas, whereas the smoothing one below may not.
  EXPECT_TRUE(build(gabor(), canvas(), MakeStageYcbcr()));
  EXPECT_FALSE(build());
  EXPECT_FALSE(build(nullptr, MakeStageYcbcr()));
  EXPECT_FALSE(build(gabor())) << "nothing takes the new rows";
  EXPECT_FALSE(build(canvas(), gabor(), MakeStageYcbcr()));
  EXPECT_FALSE(build(canvas(), canvas()));
  // Before its upsampling, channel 0 has half the rows of the other colour channels, and the
  // smoothing stage would have to take them together.
  EXPECT_FALSE(build(gabor(), MakeStageChromaUpsample(0, ChromaAxis::kVertical), MakeStageYcbcr()))
      << "one stage has channels of two resolutions";
}

}  // namespace
}  // namespace vorn::test
