
/*
 * Builds small streams in memory and checks which events, headers and pixels come out for each
 * frame: previews, blended and skipped animation frames, cropped layers, progressive steps and
 * failed allocations. Tests that need only the outcome decode in one go with DecodeFile, or with
 * DecodeFileWith when one decoder has to live through several rewinds. Tests about the order of
 * calls drive a Decoder by hand: Next reports that a buffer is needed, the test sets it, and later
 * calls of Next report the steps and the finished image. The two fixtures supply an animation
 * whose flat frames make each blend a sum of integers, and a frame whose passes can be left empty.
 */
#include "decoder/fixtures.h"
#include "support/thread_pool.h"
#include "support/tracking_memory.h"

namespace vorn::test {
namespace {

using testing::ElementsAre;
using testing::FieldsAre;

TEST(Preview, IsDeliveredUprightOrPassedOver) {
  // The stored sizes are not square, so a decoder that forgets to swap the axes gives the wrong
  // shape as well as the wrong pixels.
  StreamBuilder stream(7, 6);
  stream.headers.metadata.orientation = 5;
  AddPreview(stream, 3, 2);
  stream.AddFrame(PatternFrame(stream));
  // Orientation 5 swaps the axes, so output pixel (x, y) is the stored pixel (y, x).
  const auto transposed = [](size_t seed) {
    return [seed](size_t c, size_t x, size_t y) { return Pattern(seed)(c, y, x); };
  };

  const DecodedFile decoded = DecodeFile(stream.bytes(), AsRgb8());
  EXPECT_THAT(decoded.events,
              ElementsAre(VORN_DEC_BASIC_INFO, VORN_DEC_COLOR_ENCODING, VORN_DEC_PREVIEW_READY,
                          VORN_DEC_FRAME, VORN_DEC_IMAGE_READY));
  // The basic info keeps the stored size of 3 by 2, while the pixels delivered below are 2 wide
  // and 3 high.
  EXPECT_THAT(decoded.info.preview, FieldsAre(3, 2));
  EXPECT_EQ(decoded.preview.bytes, Rgb8Of(transposed(9), 2, 3));

  // The preview is passed over in two ways: without a subscription it causes no stop at all, and
  // with one it asks for a buffer and is then skipped. Both must leave the decoder at the start of
  // the main image.
  for (const bool abandon : {false, true}) {
    Decoder dec(VORN_DEC_IMAGE_READY | (abandon ? VORN_DEC_PREVIEW_READY : 0), stream.bytes());
    if (abandon) {
      ASSERT_EQ(dec.Next(), VORN_DEC_NEEDS_PREVIEW_BUFFER);
      ASSERT_EQ(VornDecoderSkipCurrentFrame(dec), VORN_DEC_SUCCESS);
    }
    Bytes buffer(7 * 6 * 3);
    ASSERT_EQ(dec.Next(), VORN_DEC_NEEDS_IMAGE_BUFFER);
    dec.SetBuffer(buffer);
    ASSERT_EQ(dec.Next(), VORN_DEC_IMAGE_READY);
    EXPECT_EQ(buffer, Rgb8Of(transposed(0), 6, 7));
  }
}

// Every frame is flat, and adds its value to the content of a slot or stands alone.
class AnimationTest : public testing::Test {
 protected:
  // Slots count from 0, so -1 cannot be mistaken for a source.
  static constexpr int kAlone = -1;
  // `source` is the slot that the value is added to, and `slot` is where the result goes. A layer
  // whose duration is 0 is not shown by itself but becomes part of the next frame that is.
  struct Layer {
    int32_t value;
    int source;
    uint32_t slot;
    uint32_t duration;
  };
  static constexpr Layer kLayers[] = {
      {1, kAlone, 1, 1},                 // Shows 1.
      {2, kAlone, 2, 1},                 // Shows 2, and is overwritten unread.
      {4, 1, 1, 0},       {8, 1, 2, 3},  // Show 13, by way of 5 in slot 1.
      {16, kAlone, 0, 1},                // Shows 16, and is not kept.
      {32, 2, 3, 1},                     // Shows 45.
      {64, 1, 0, 2},                     // Shows 69.
  };
  // Seven layers give six frames, since the layer of value 4 has no duration. 13 is 1 + 4 + 8, 45
  // adds 32 to the 13 in slot 2, and 69 adds 64 to the 5 that is still in slot 1.
  const std::vector<float> kShown = {1, 2, 13, 16, 45, 69};

  AnimationTest() {
    stream.headers.metadata.have_animation = true;
    stream.headers.metadata.animation.have_timecodes = true;
    for (const Layer& layer : kLayers) {
      FrameRecipe frame = stream.ModularFrame();
      frame.sample = Always(layer.value);
      if (layer.source != kAlone) {
        frame.header.blending.mode = BlendMode::kAdd;
        frame.header.blending.source = layer.source;
      }
      // Such a frame is a layer like any other.
      if (layer.duration == 0) frame.header.frame_type = FrameType::kSkipProgressive;
      frame.header.save_as_reference = layer.slot;
      frame.header.animation.duration = layer.duration;
      // Timecode and name both carry the layer's value, so a test can tell which layer a delivered
      // header was taken from.
      frame.header.animation.timecode = 1000 + layer.value;
      frame.header.name = "layer " + std::to_string(layer.value);
      // `layer` refers to an element of the array itself, so comparing addresses finds the last
      // one.
      frame.header.is_last = &layer == std::end(kLayers) - 1;
      extents.push_back(stream.AddFrame(frame));
    }
  }

  // Frames are flat, so one pixel, here the bottom right one of 3 by 2, stands for the whole
  // frame. kShown is in 8-bit sample values, so the options must ask for those, as Skipping does.
  static std::vector<float> Shown(const DecodedFile& decoded) {
    EXPECT_TRUE(decoded.ok());
    std::vector<float> values;
    for (const DecodedFrame& frame : decoded.frames) values.push_back(frame.color.At(2, 1));
    return values;
  }

  // `count` is in delivered frames: blended ones with coalescing, single layers without. Skipping
  // 5 therefore leaves only 69 in the first case but 32 and 64 in the second.
  static DecodeOptions Skipping(size_t count, bool coalescing = true) {
    DecodeOptions options = AsRgb8();
    options.skip_frames = count;
    options.coalescing = coalescing;
    return options;
  }

  StreamBuilder stream{3, 2};
  std::vector<FrameExtent> extents;
};

// The frame that shows 13 is made of two layers and takes its name, duration and timecode from the
// later one. Once blended it covers the whole canvas, so its layer fields report no crop and no
// blending.
TEST_F(AnimationTest, LayersAreBlendedOrDeliveredOneByOne) {
  const DecodedFile blended = DecodeFile(stream.bytes(), AsRgb8());
  ASSERT_EQ(Shown(blended), kShown);
  EXPECT_EQ(blended.frames[2].name, "layer 8");
  EXPECT_THAT(blended.frames[2].header,
              FieldsAre(3, 1008, 7, false, FieldsAre(false, 0, 0, 3, 2, FieldsAre(0, 0, 0, 0), 0)));
  EXPECT_TRUE(blended.frames.back().header.is_last);

  const DecodedFile layers = DecodeFile(stream.bytes(), Skipping(0, /*coalescing=*/false));
  // Without coalescing the values are the stored ones rather than sums, and the layer without a
  // duration is a frame of its own.
  ASSERT_THAT(Shown(layers), ElementsAre(1, 2, 4, 8, 16, 32, 64));
  EXPECT_THAT(layers.frames[3].header.layer,
              FieldsAre(false, 0, 0, 3, 2, FieldsAre(VORN_BLEND_ADD, 1, 0, false), 2));
}

TEST_F(AnimationTest, SkippingLeavesTheLaterFramesUnchanged) {
  // This decoder has already seen the whole file, so it may skip by a shorter route than a fresh
  // one. Both must give the same frames.
  Decoder rewound;
  ASSERT_TRUE(DecodeFileWith(rewound, stream.bytes()).ok());
  // The counts are out of order because the same decoder is rewound each time, and nothing from a
  // longer or shorter skip may linger. A count of 7 exceeds the six frames and must leave none.
  for (const size_t count : {5, 1, 4, 2, 3, 6, 7}) {
    const std::vector<float> rest(kShown.begin() + std::min(count, kShown.size()), kShown.end());
    EXPECT_EQ(Shown(DecodeFile(stream.bytes(), Skipping(count).Pieces(3))), rest) << count;
    VornDecoderRewind(rewound);
    EXPECT_EQ(Shown(DecodeFileWith(rewound, stream.bytes(), Skipping(count))), rest) << count;
  }
}

TEST_F(AnimationTest, AfterARewindSkippingDecodesOnlyWhatIsNeeded) {
  Bytes damaged = stream.bytes();
  // This is the layer of value 2, whose slot is overwritten by 13 before anything reads it. Only
  // its section is damaged, so the headers around it can still be read.
  const FrameExtent::Section unneeded = extents[1].sections[0];
  std::fill(&damaged[unneeded.begin], &damaged[unneeded.end], 0xFF);
  // On the first run the decoder cannot know that no later layer will read slot 2, so it decodes
  // the damaged section and fails. The rewound decoder below has seen the later headers and can
  // leave it out.
  ASSERT_FALSE(DecodeFile(damaged, Skipping(4)).ok());

  Decoder dec;
  ASSERT_TRUE(DecodeFileWith(dec, stream.bytes()).ok());
  VornDecoderRewind(dec);
  EXPECT_THAT(Shown(DecodeFileWith(dec, damaged, Skipping(4))), ElementsAre(45, 69));
}

TEST_F(AnimationTest, WhatWasLearnedAboutStillsDoesNotOutliveTheCoalescingSetting) {
  Decoder dec;
  ASSERT_TRUE(DecodeFileWith(dec, stream.bytes()).ok());
  VornDecoderRewind(dec);
  // Five skipped frames are now the layers 1, 2, 4, 8 and 16. Notes made about six blended frames
  // would point at the wrong places here, and so would notes about seven layers in the run after
  // it.
  EXPECT_THAT(Shown(DecodeFileWith(dec, stream.bytes(), Skipping(5, false))), ElementsAre(32, 64));
  VornDecoderRewind(dec);
  EXPECT_THAT(Shown(DecodeFileWith(dec, stream.bytes(), Skipping(4))), ElementsAre(45, 69));
}

TEST_F(AnimationTest, HeadersAloneNeedNoBuffersAndNoValidSections) {
  Bytes damaged = stream.bytes();
  // Flipping the first section's first byte in each frame leaves headers and section sizes
  // readable, so the events below show that no section is decoded.
  for (const FrameExtent& frame : extents) damaged[frame.sections[0].begin] ^= 0xFF;
  Decoder dec(VORN_DEC_FRAME, damaged);
  VornFrameHeader header;
  // A header is available only after a frame event, and no longer once the end of the file has
  // been reported.
  EXPECT_EQ(VornDecoderGetFrameHeader(dec, &header), VORN_DEC_ERROR);
  for (size_t i = 0; i < kShown.size(); ++i) {
    ASSERT_EQ(dec.Next(), VORN_DEC_FRAME);
    EXPECT_EQ(VornDecoderSkipCurrentFrame(dec), VORN_DEC_ERROR);
  }
  // "layer 64" has eight characters, so with its terminating zero it needs nine bytes, and a size
  // of 8 must be refused.
  char name[9];
  EXPECT_EQ(VornDecoderGetFrameName(dec, name, 8), VORN_DEC_ERROR);
  EXPECT_EQ(VornDecoderGetFrameName(dec, name, 9), VORN_DEC_SUCCESS);
  EXPECT_STREQ(name, "layer 64");
  EXPECT_EQ(dec.Next(), VORN_DEC_SUCCESS);
  EXPECT_EQ(VornDecoderGetFrameHeader(dec, &header), VORN_DEC_ERROR);
}

TEST(SkipCurrentFrame, ForgetsTheRestOfTheFrameAndItsBuffers) {
  StreamBuilder stream(300, 2);
  stream.headers.metadata.have_animation = true;
  stream.headers.metadata.extra_channels.resize(1);
  FrameRecipe first = PatternFrame(stream, 1);
  first.header.is_last = false;
  first.header.animation.duration = 1;
  // Three bytes short of the frame's end, the decoder has both buffers and has begun the frame but
  // cannot finish it.
  const size_t cut = stream.AddFrame(first).end - 3;
  stream.AddFrame(PatternFrame(stream, 2));

  Decoder dec(VORN_DEC_IMAGE_READY, ByteSpan(stream.bytes()).first(cut));
  Bytes color(300 * 2 * 3);
  Bytes alpha(300 * 2);
  ASSERT_EQ(dec.Next(), VORN_DEC_NEEDS_IMAGE_BUFFER);
  dec.SetBuffer(color);
  ASSERT_EQ(VornDecoderSetExtraChannelBuffer(dec, &kRgb8, alpha.data(), alpha.size(), 0), 0);
  ASSERT_EQ(dec.Next(), VORN_DEC_NEEDS_INPUT);
  ASSERT_EQ(VornDecoderSkipCurrentFrame(dec), VORN_DEC_SUCCESS);
  EXPECT_EQ(VornDecoderFlushImage(dec), VORN_DEC_ERROR);

  // The second frame gets only a color buffer. If the skip had kept the first frame's alpha
  // buffer, decoding would write into it and this copy would differ.
  const Bytes alpha_before = alpha;
  // The input begins with the last three bytes of the skipped frame, which have to be passed over
  // before the second frame's header.
  dec.GiveMore(ByteSpan(stream.bytes()).subspan(cut));
  ASSERT_EQ(dec.Next(), VORN_DEC_NEEDS_IMAGE_BUFFER);
  dec.SetBuffer(color);
  ASSERT_EQ(dec.Next(), VORN_DEC_IMAGE_READY);
  EXPECT_EQ(color, Rgb8Of(Pattern(2), 300, 2));
  EXPECT_EQ(alpha, alpha_before);
}

// The layer as delivered, put at the origin as reported, must be what the blended image shows.
TEST(Layers, OriginsFollowTheOrientation) {
  // Orientations above 4 swap the axes, so the layer of 3 by 4 is then 4 wide. In orientation 2,
  // which mirrors left and right, stored columns 1 to 3 of 10 become columns 6 to 8, and the
  // reported origin must be x = 6.
  for (uint32_t orientation = 1; orientation <= 8; ++orientation) {
    StreamBuilder stream(10, 20);
    stream.headers.metadata.orientation = orientation;
    stream.headers.metadata.extra_channels.resize(1);
    FrameRecipe frame = PatternFrame(stream, 1);
    frame.header.custom_size_or_origin = true;
    frame.header.x0 = 1;
    frame.header.y0 = 2;
    frame.header.xsize = 3;
    frame.header.ysize = 4;
    frame.header.extra_channel_blending.resize(1);
    frame.header.extra_channel_blending[0].mode = BlendMode::kMultiply;
    frame.header.extra_channel_blending[0].clamp = true;
    stream.AddFrame(frame);

    DecodeOptions options = AsRgb8();
    const Pixels canvas = DecodeFile(stream.bytes(), options).frames.at(0).color;
    options.coalescing = false;
    const DecodedFrame layer = DecodeFile(stream.bytes(), options).frames.at(0);
    const VornFrameLayer& place = layer.header.layer;
    ASSERT_TRUE(place.have_crop);
    ASSERT_EQ(place.xsize, orientation > 4 ? 4u : 3u);
    const auto on_canvas = [&](size_t c, size_t x, size_t y) {
      return static_cast<int32_t>(canvas.At(place.crop_x0 + x, place.crop_y0 + y, c));
    };
    EXPECT_EQ(layer.color.bytes, Rgb8Of(on_canvas, place.xsize, place.ysize)) << orientation;
    EXPECT_THAT(layer.extra_blending, ElementsAre(FieldsAre(VORN_BLEND_MULTIPLY, 0, 0, true)));
  }
}

// Two groups in four passes, of which the first and the third complete a resolution.
class ProgressiveTest : public testing::Test {
 protected:
  // Pass p sets only coefficient 1 + p of channel 1, and passes from `coded_passes` on are present
  // but all zero. MakeFile(2) is thus a complete file whose final image is what MakeFile(4) should
  // show after two passes.
  static Bytes MakeFile(uint32_t coded_passes = 4, uint64_t toc_shuffle = 0, bool alpha = false) {
    StreamBuilder stream(270, 12);
    stream.headers.metadata.xyb_encoded = true;
    stream.headers.metadata.extra_channels.resize(alpha);
    FrameRecipe frame = stream.VarDctFrame();
    PassesInfo& passes = frame.header.passes;
    passes.num_passes = 4;
    passes.num_downsample = 2;
    passes.downsample = {4, 2};
    passes.last_pass = {0, 2};
    frame.vardct.lf = [](size_t c, size_t x, size_t y) { return c == 1 ? 100 + 3 * x + y : 0; };
    frame.vardct.coefficient = [=](size_t pass, size_t c, const PlacedVarblock& block, size_t i) {
      return pass < coded_passes && c == 1 && i == 1 + pass ? 5 + block.bx % 7 : 0;
    };
    frame.noise = {{9, 9, 9, 9, 9, 9, 9, 9}};
    frame.toc_shuffle = toc_shuffle;
    stream.AddFrame(frame);
    return stream.bytes();
  }

  static DecodedFrame Decode(const Bytes& file, VornProgressiveDetail detail = VORN_DETAIL_NONE) {
    DecodeOptions options;
    options.progressive_detail = detail;
    DecodedFile decoded = DecodeFile(file, options);
    EXPECT_TRUE(decoded.ok());
    return decoded.frames.at(0);
  }
};

TEST_F(ProgressiveTest, StepsComeAtTheDetailAskedFor) {
  const Bytes file = MakeFile();
  // The first step, at 8, comes before any pass. Passes 0 and 2 complete the ratios 4 and 2, and
  // pass 1 still reports 4 because it completes nothing new. The last pass finishes the image, so
  // it has no step of its own.
  const std::pair<VornProgressiveDetail, std::vector<size_t>> cases[] = {
      {VORN_DETAIL_LF, {8}},
      {VORN_DETAIL_LAST_PASSES, {8, 4, 2}},
      {VORN_DETAIL_EVERY_PASS, {8, 4, 4, 2}},
  };
  for (const auto& [detail, expected] : cases) {
    const DecodedFrame frame = Decode(file, detail);
    std::vector<size_t> ratios;
    for (const ProgressStep& step : frame.steps) ratios.push_back(step.downsampling_ratio);
    EXPECT_EQ(ratios, expected);
    EXPECT_EQ(frame.color.bytes, Decode(file).color.bytes);
  }
  // With an extra channel no steps are reported, even at the finest detail.
  EXPECT_TRUE(Decode(MakeFile(4, 0, /*alpha=*/true), VORN_DETAIL_EVERY_PASS).steps.empty());
}

TEST_F(ProgressiveTest, AFlushShowsExactlyThePassesSoFar) {
  const DecodedFrame frame = Decode(MakeFile(), VORN_DETAIL_EVERY_PASS);
  ASSERT_EQ(frame.steps.size(), 4u);
  // Step 0 precedes the passes, so step n shows n of them. The second check makes sure that the
  // missing passes are visible at all, without which the first would prove little.
  for (uint32_t passes = 1; passes < 4; ++passes) {
    EXPECT_EQ(frame.steps[passes].color.bytes, Decode(MakeFile(passes)).color.bytes) << passes;
    EXPECT_NE(frame.steps[passes].color.bytes, frame.color.bytes);
  }
  // The first step is upsampled rather than made of flat blocks.
  EXPECT_THAT(frame.steps[0].color.Samples(),
              testing::Pointwise(testing::FloatNear(0.03f), Decode(MakeFile(0)).color.Samples()));
}

TEST_F(ProgressiveTest, PiecesFlushesAndThreadsDoNotChangeTheResult) {
  const Bytes expected = Decode(MakeFile()).color.bytes;
  const ThreadPool pool(3);
  // The reference comes from the unshuffled file in one piece. The other runs change the order of
  // sections, the size of the pieces, the threads, the flushes and the steps, and must match it to
  // the byte.
  for (const uint64_t toc_shuffle : {0, 1, 2}) {
    const Bytes file = MakeFile(4, toc_shuffle);
    for (const size_t piece_size : {1, 37}) {
      DecodeOptions options = DecodeOptions().Pieces(piece_size);
      if (piece_size > 1) {
        options.runner = pool.runner();
        options.flush_on_input = true;
      }
      options.progressive_detail = toc_shuffle == 1 ? VORN_DETAIL_NONE : VORN_DETAIL_EVERY_PASS;
      const DecodedFile decoded = DecodeFile(file, options);
      ASSERT_TRUE(decoded.ok());
      EXPECT_EQ(decoded.frames.at(0).color.bytes, expected) << toc_shuffle << " " << piece_size;
    }
  }
}

// With prefix codes a pass of nothing but zeros takes no bits, so the file ends before the frame.
TEST_F(ProgressiveTest, EmptySectionsAtTheEndOfTheFileNeedNoInput) {
  StreamBuilder stream(270, 12);
  FrameRecipe frame = stream.VarDctFrame();
  frame.header.passes.num_passes = 3;
  frame.vardct.lf = Always(50);
  frame.vardct.entropy.force_prefix_codes = true;
  const FrameExtent extent = stream.AddFrame(frame);
  // Three passes for each of two groups make the last six sections.
  const size_t first_pass_group = extent.sections.size() - 3 * 2;
  // The test means nothing unless these sections really are empty and lie at the very end, so that
  // is checked first.
  ASSERT_EQ(extent.sections[first_pass_group].begin, stream.bytes().size());
  const Bytes expected = DecodeFile(stream.bytes(), AsRgb8()).frames.at(0).color.bytes;

  for (const Bytes& file : {stream.bytes(), Container({Box("jxlc", stream.bytes())})}) {
    for (const bool close : {false, true}) {
      Decoder dec(VORN_DEC_PROGRESS_STEP | VORN_DEC_IMAGE_READY, file);
      VornDecoderSetProgressiveDetail(dec, VORN_DETAIL_EVERY_PASS);
      Bytes buffer(expected.size());
      ASSERT_EQ(dec.Next(), VORN_DEC_NEEDS_IMAGE_BUFFER);
      dec.SetBuffer(buffer);
      ASSERT_EQ(dec.Next(), VORN_DEC_PROGRESS_STEP);
      ASSERT_EQ(dec.Next(), VORN_DEC_PROGRESS_STEP);
      // Two steps in, the input is used up and taken away. The third step and the image must still
      // come, whether or not the input is declared closed.
      ASSERT_EQ(VornDecoderReleaseInput(dec), 0u);
      if (close) VornDecoderCloseInput(dec);
      ASSERT_EQ(dec.Next(), VORN_DEC_PROGRESS_STEP);
      ASSERT_EQ(dec.Next(), VORN_DEC_IMAGE_READY);
      EXPECT_EQ(dec.Next(), VORN_DEC_SUCCESS);
      EXPECT_EQ(buffer, expected);
    }
  }
}

TEST_F(ProgressiveTest, FlushingIsRefusedUntilThereIsSomethingToShow) {
  Decoder dec(VORN_DEC_PROGRESS_STEP | VORN_DEC_IMAGE_READY, MakeFile());
  Bytes buffer(270 * 12 * 3);
  EXPECT_EQ(VornDecoderFlushImage(dec), VORN_DEC_ERROR);
  ASSERT_EQ(dec.Next(), VORN_DEC_NEEDS_IMAGE_BUFFER);
  dec.SetBuffer(buffer);
  // Having a buffer is not enough: a flush needs decoded content, which the first step guarantees.
  // After the image is ready there is no frame left to flush.
  EXPECT_EQ(VornDecoderFlushImage(dec), VORN_DEC_ERROR);
  ASSERT_EQ(dec.Next(), VORN_DEC_PROGRESS_STEP);
  EXPECT_EQ(VornDecoderFlushImage(dec), VORN_DEC_SUCCESS);
  ASSERT_EQ(dec.Next(), VORN_DEC_IMAGE_READY);
  EXPECT_EQ(VornDecoderFlushImage(dec), VORN_DEC_ERROR);
}

TEST_F(AnimationTest, EveryFailedAllocationGivesAnErrorAndLeaksNothing) {
  const ByteSpan bytes = stream.bytes();
  // Splitting the codestream around a compressed box brings the joining of parts and the unpacking
  // of boxes under the test too.
  const Bytes file = Container({PartBox(0, false, bytes.first(9)), BrotliBox("xml ", bytes),
                                PartBox(1, true, bytes.subspan(9))});
  // Each round refuses one allocation, a later one each time. The loop ends with the first round
  // that finishes before reaching the refused call, and that round must succeed.
  for (size_t call = 0;; ++call) {
    TrackingMemory memory;
    memory.FailCall(call);
    DecodeOptions options = Skipping(5).Memory(memory.manager());
    options.boxes = true;
    const bool ok = DecodeFile(file, options).ok();
    EXPECT_EQ(memory.live_blocks(), 0u) << call;
    // A refusal must show up as an error. A decoder that carried on with less would fail here,
    // even if it leaked nothing.
    EXPECT_EQ(ok, memory.refusals() == 0) << call;
    if (memory.refusals() == 0) break;
  }
}

}  // namespace
}  // namespace vorn::test
