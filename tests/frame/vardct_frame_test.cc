// VarDCT frames through the public decoder.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "frame/reference_frame.h"
#include "support/render_formulas.h"
#include "support/serial_runner.h"
#include "support/thread_pool.h"
#include "support/tracking_memory.h"
#include "support/vardct_formulas.h"

namespace vorn::test {
namespace {

// The decoder interpolates its weights with a fast power function, good to a few parts per million.
constexpr double kTolerance = 2e-5;

// Appends the frame to the stream, decodes the stream and compares the last frame with pixels
// computed from the same recipe. As the stream grows with each call, a test that tries several
// recipes builds a new stream for each.
testing::AssertionResult DecodesToItsFormula(StreamBuilder& stream, const FrameRecipe& frame) {
  stream.AddFrame(frame);
  return AreNear(DecodeLastFrame(stream), ReferenceVarDctPixels(frame), kTolerance);
}

// Sets the left shift of each pass's coefficients, first pass first. With {1, 0}, a coefficient is
// twice its value in the first pass plus its value in the second.
void SetPasses(std::initializer_list<uint32_t> shifts, FrameRecipe& frame) {
  frame.header.passes.num_passes = shifts.size();
  std::copy(shifts.begin(), shifts.end(), frame.header.passes.shift.begin());
}

// Modes count relative to the largest of the three: {0, 1, 0} halves channels 0 and 2, and {1, 0,
// 1} halves channel 1. LF smoothing must be off, because the decoder refuses it together with
// subsampling, and so must large blocks be avoided by the caller.
void SetSubsampling(const std::array<uint32_t, 3>& modes, FrameRecipe& frame) {
  frame.header.color_transform = ColorTransform::kYCbCr;
  frame.header.chroma_subsampling.modes = modes;
  frame.header.SetFlag(FrameFlag::kSkipAdaptiveLfSmoothing, true);
}

VarDctRecipe::BlockContexts ContextsWithThresholds() {
  // The thresholds split the LF values of the three channels into 2, 3 and 2 ranges, which makes
  // the 12 in the size of the map, and {24, 36} makes the final 3. A change to the thresholds must
  // change the size with them.
  VarDctRecipe::BlockContexts contexts = {
      {{{-1}, {199, 200}, {0}}}, {24, 36}, std::vector<uint8_t>(39 * 12 * 3)};
  for (size_t i = 0; i < contexts.map.size(); ++i) contexts.map[i] = Scramble(0, 15, {i});
  return contexts;
}

class FrameOfOneKind : public testing::TestWithParam<TransformKind> {};

TEST_P(FrameOfOneKind, DecodesToItsFormula) {
  const TransformKind kind = GetParam();
  // Room for more than one, where that is cheap, and a last row and column of partial blocks.
  StreamBuilder stream(std::max<size_t>(8 * CoveredBlocksX(kind), 64) + 5,
                       std::max<size_t>(8 * CoveredBlocksY(kind), 32) + 3);
  FrameRecipe frame = RandomVarDctFrame(stream);
  frame.vardct.kind = Always(kind);
  EXPECT_TRUE(DecodesToItsFormula(stream, frame));
}

INSTANTIATE_TEST_SUITE_P(VarDctFrame, FrameOfOneKind, testing::ValuesIn(AllTransformKinds()));

TEST(VarDctFrame, DecodesWithEachCodingTool) {
  const std::pair<const char*, std::function<void(FrameRecipe&)>> kCases[] = {
      {"mixed kinds", [](FrameRecipe&) {}},
      {"no LF smoothing",
       [](FrameRecipe& f) { f.header.SetFlag(FrameFlag::kSkipAdaptiveLfSmoothing, true); }},
      {"LF steps",
       [](FrameRecipe& f) {
         // These are 1/128, 3/1024 and 1/64, which a half float holds exactly, so the recipe and
         // the decoder work with the same steps.
         f.lf_factors = {0.0078125f, 0.0029296875f, 0.015625f};
         f.vardct.global_scale = 10000;
         f.vardct.lf_quant = 3;
         f.vardct.lf_extra_precision = 2;
       }},
      {"correlations",
       [](FrameRecipe& f) {
         // The last two values are the ends of the signed 8-bit range.
         f.vardct.chroma_from_luma = {300, -0.25f, 0.5f, 127, -128};
       }},
      {"block contexts",
       [](FrameRecipe& f) { f.vardct.block_contexts = ContextsWithThresholds(); }},
      // Bucket 7 is not in use, and its orders must be passed over.
      {"scan orders", [](FrameRecipe& f) { f.vardct.shuffled_buckets = 0b1101'0011; }},
      {"histogram sets", [](FrameRecipe& f) { f.vardct.num_histogram_sets = 3; }},
      {"prefix codes", [](FrameRecipe& f) { f.vardct.entropy.force_prefix_codes = true; }},
      {"global tree", [](FrameRecipe& f) { f.global_tree = true; }},
      {"permuted sections", [](FrameRecipe& f) { f.toc_shuffle = 1; }},
  };
  for (const auto& [name, change] : kCases) {
    StreamBuilder stream(530, 35);
    FrameRecipe frame = RandomVarDctFrame(stream);
    frame.vardct.kind = RandomSmallKind;
    // The change comes last, so that a case can override the settings common to all.
    change(frame);
    EXPECT_TRUE(DecodesToItsFormula(stream, frame)) << name;
  }
}

TEST(VarDctFrame, DecodesCoefficientsThatAreCopiesOfEarlierOnes) {
  for (const bool prefix_codes : {false, true}) {
    std::vector<size_t> sizes;
    // The size without copies has to come first, as the check after the loop compares sizes[1]
    // with sizes[0].
    for (const Lz77Method method : {Lz77Method::kNone, Lz77Method::kGreedy}) {
      StreamBuilder stream(128, 64);
      FrameRecipe frame = RandomVarDctFrame(stream);
      // The values depend on the channel, the position and whether the block column is odd, but
      // not on the row. They therefore repeat every two blocks, which gives the LZ77 search long
      // matches and lets the file shrink to less than half.
      frame.vardct.coefficient = [](size_t, size_t c, const PlacedVarblock& varblock, size_t i) {
        return Scramble(-3, 3, {c, varblock.bx % 2, i});
      };
      frame.vardct.entropy.force_prefix_codes = prefix_codes;
      frame.vardct.entropy.lz77_method = method;
      EXPECT_TRUE(DecodesToItsFormula(stream, frame));
      sizes.push_back(stream.bytes().size());
    }
    EXPECT_LT(2 * sizes[1], sizes[0]);
  }
}

TEST(VarDctFrame, SpansSeveralLfGroups) {
  // An LF group spans 256 blocks, or 2048 pixels, so 2070 leaves a second one of just 22 pixels,
  // once to the right and once below.
  for (const auto& [xsize, ysize] : {std::pair(2070, 24), {24, 2070}}) {
    StreamBuilder stream(xsize, ysize);
    FrameRecipe frame = RandomVarDctFrame(stream);
    frame.vardct.kind = RandomSmallKind;
    frame.global_tree = true;
    EXPECT_TRUE(DecodesToItsFormula(stream, frame)) << xsize;
  }
}

// 128x128 varblocks in the LF groups right of the first, and small ones elsewhere.
TransformKind LargeKindsRightOfTheFirstLfGroup(size_t bx, size_t by) {
  constexpr size_t kLfGroupDimInBlocks = 256;
  constexpr size_t kSpacing = 32;
  // A 128x128 varblock covers 16 blocks each way, so a spacing of 32 leaves small kinds between
  // the large ones. All other positions fall through to RandomSmallKind.
  if (bx >= kLfGroupDimInBlocks && bx % kSpacing == 0 && by % kSpacing == 0) {
    return TransformKind::kDct128x128;
  }
  return RandomSmallKind(bx, by);
}

// With threads, groups may be decoded before the last LF group, which here brings kinds that the
// orders of both passes must first make room for. Those of one bucket are coded, so they must keep
// their place.
TEST(VarDctFrame, DecodesKindsThatOnlyALaterLfGroupHas) {
  // The frame is 275x18 blocks, which leaves room for a single 128x128 varblock, at block column
  // 256. No other block asks for that kind, so it is first met in the second LF group.
  StreamBuilder stream(2200, 140);
  FrameRecipe frame = RandomVarDctFrame(stream);
  frame.vardct.kind = LargeKindsRightOfTheFirstLfGroup;
  frame.vardct.shuffled_buckets = 1;
  SetPasses({1, 0}, frame);
  stream.AddFrame(frame);
  SerialRunner threads;
  EXPECT_TRUE(AreNear(DecodeLastFrame(stream, DecodeOptions().Runner(threads.runner())),
                      ReferenceVarDctPixels(frame), kTolerance));
}

// A group waits for the LF groups that its blocks and those around them lie in, here four at a
// corner, and for nothing else; so neither the order of the tasks nor their threads show.
TEST(VarDctFrame, ThreadsDecodeGroupsAlikeWhileLfGroupsAreDecoded) {
  // Both sides exceed 2048 pixels, which makes four LF groups that meet at one corner.
  StreamBuilder stream(2200, 2056);
  stream.headers.metadata.xyb_encoded = true;
  FrameRecipe frame = RandomVarDctFrame(stream);
  frame.vardct.kind = LargeKindsRightOfTheFirstLfGroup;
  frame.header.restoration_filter = RestorationFilter();
  frame.toc_shuffle = 7;
  stream.AddFrame(frame);
  // Decoded without a runner, this is the result that every run below must match byte for byte. It
  // is not compared with the formula here.
  const DecodedFile expected = DecodeFile(stream.bytes());
  ASSERT_TRUE(expected.ok());

  SerialRunner backward;
  BackwardThreads backward_threads(4);
  const ThreadPool pool(8);
  // The runs vary the order of the tasks, the number of threads and the size of the input pieces.
  // In pieces of 30000 bytes the sections arrive over several calls, so groups and LF groups are
  // also spread over them.
  const std::pair<RunnerHandle, size_t> kRuns[] = {{backward.runner(), 0},
                                                   {backward_threads.runner(), 0},
                                                   {pool.runner(), 0},
                                                   {pool.runner(), 30000}};
  for (const auto& [runner, piece_size] : kRuns) {
    const DecodedFile file =
        DecodeFile(stream.bytes(), DecodeOptions().Runner(runner).Pieces(piece_size));
    ASSERT_TRUE(file.ok());
    EXPECT_TRUE(file.frames[0].color.bytes == expected.frames[0].color.bytes) << piece_size;
  }
}

TEST(VarDctFrame, XybFramesScaleTheStepsOfXAndB) {
  StreamBuilder stream(40, 24);
  stream.headers.metadata.xyb_encoded = true;
  // Linear output leaves no transfer curve between the decoded colours and the compared values.
  stream.headers.metadata.color_encoding = LinearSrgbColorEncoding();
  FrameRecipe frame = RandomVarDctFrame(stream);
  // The two scales differ, so that mixing up X and B would change the pixels.
  frame.header.x_qm_scale = 0;
  frame.header.b_qm_scale = 5;
  frame.vardct.global_scale = 40000;
  frame.vardct.lf_quant = 2;
  EXPECT_TRUE(DecodesToItsFormula(stream, frame));
}

// Every value fits a half float.
QuantTableEncoding RandomEncoding(QuantEncodingMode mode, size_t table) {
  // The seed is the table alone, so a table gets the same draws on every run.
  Random random(table);
  // Weights are multiples of 64 from 128 to 2560, and steps are sixteenths from -0.25 to 0.25.
  const auto weight = [&] { return 64.0f * random.Int(2, 40); };
  const auto step = [&] { return random.Int(-4, 4) / 16.0f; };
  QuantTableEncoding encoding = {mode};
  for (size_t c = 0; c < 3; ++c) {
    for (size_t i = 0; i < QuantTableEncoding::kMaxParameters; ++i) {
      const bool is_divisor =
          mode == QuantEncodingMode::kDct4 || mode == QuantEncodingMode::kDct4x8;
      // Divisors lie between 0.5 and 1.5 and so are never zero or negative. For other modes the
      // first six parameters are weights, which must be positive, and the rest are steps of either
      // sign.
      encoding.parameters[c][i] = is_divisor ? 1 + 2 * step() : i < 6 ? weight() : step();
    }
    for (DctBandParams* params : {&encoding.band_params, &encoding.afv_4x4_band_params}) {
      // Only the first band is an absolute weight and has to be positive. Those after it are
      // relative steps and may be negative.
      for (size_t i = 0; i < DctBandParams::kMaxBands; ++i)
        params->bands[c][i] = i == 0 ? weight() : step();
    }
  }
  // One band and 16 bands are the two ends of what the 4-bit count can express.
  encoding.band_params.num_bands = table == 4 ? 1 : 16;
  encoding.afv_4x4_band_params.num_bands = 3;
  encoding.raw_denominator = 0x1p-14f;
  encoding.raw_values.resize(3 * QuantTableRows(table) * QuantTableColumns(table));
  // Starts at 1 because a raw table that contains a zero is refused.
  for (int32_t& value : encoding.raw_values) value = random.Int(1, 100);
  return encoding;
}

TEST(VarDctFrame, DecodesEveryTableMode) {
  // Mode 0 keeps the library's table and needs no encoding of its own, so the loop starts at 1.
  for (uint32_t number = 1; number < 8; ++number) {
    const auto mode = static_cast<QuantEncodingMode>(number);
    StreamBuilder stream(128, 96);
    FrameRecipe frame = RandomVarDctFrame(stream);
    frame.vardct.kind = RandomSmallKind;
    frame.global_tree = true;
    for (size_t table = 0; table <= QuantTableIndex(TransformKind::kAfv0); ++table) {
      // Modes numbered below kDct describe a single 8x8 block, and the decoder refuses them for
      // tables of larger kinds. Those tables keep their defaults.
      const bool fits =
          mode >= QuantEncodingMode::kDct || CoveredBlocks(FirstKindOfQuantTable(table)) == 1;
      if (fits) frame.vardct.tables[table] = RandomEncoding(mode, table);
    }
    EXPECT_TRUE(DecodesToItsFormula(stream, frame)) << number;
  }
}

TEST(VarDctFrame, DecodesEveryChromaSubsampling) {
  // 4:4:4 in two ways, 4:2:0, 4:2:2, 4:4:0, chroma channels that differ, and subsampled luma.
  const std::array<uint32_t, 3> kModes[] = {{0, 0, 0}, {1, 1, 1}, {0, 1, 0}, {0, 2, 0},
                                            {0, 3, 0}, {2, 1, 3}, {1, 0, 1}};
  for (const std::array<uint32_t, 3>& modes : kModes) {
    // Neither side is a multiple of 16, so halved channels end in partial blocks as well.
    for (const auto& [xsize, ysize] : {std::pair(279, 19), {20, 262}}) {
      StreamBuilder stream(xsize, ysize);
      FrameRecipe frame = RandomVarDctFrame(stream);
      SetSubsampling(modes, frame);
      frame.vardct.block_contexts = ContextsWithThresholds();
      EXPECT_TRUE(DecodesToItsFormula(stream, frame)) << testing::PrintToString(modes) << xsize;
    }
  }
}

TEST(VarDctFrame, ShowsTheLfImageAndThenEachSumOfPasses) {
  for (const bool subsampled : {false, true}) {
    StreamBuilder stream(270, 40);
    FrameRecipe frame = RandomVarDctFrame(stream);
    SetPasses({2, 1, 0}, frame);
    frame.vardct.global_scale = 16384;
    frame.vardct.shuffled_buckets = 0b101;
    if (subsampled) SetSubsampling({0, 1, 0}, frame);
    // Subsampled frames cannot have large blocks, so kinds are mixed only without subsampling.
    if (!subsampled) frame.vardct.kind = RandomSmallKind;
    stream.AddFrame(frame);

    DecodeOptions options;
    options.progressive_detail = VORN_DETAIL_EVERY_PASS;
    const DecodedFile file = DecodeFile(stream.bytes(), options);
    ASSERT_TRUE(file.ok());
    const std::vector<ProgressStep>& steps = file.frames[0].steps;
    // Three passes give three steps: the LF image, then the sums after one and after two passes.
    // The sum of all three is the finished frame and is not among the steps.
    ASSERT_EQ(steps.size(), 3u);

    const DoublePlanes lf = ReferenceLfImage(frame);
    DoublePlanes enlarged;
    for (size_t c = 0; c < 3; ++c) {
      const int shift = frame.header.chroma_subsampling.HShift(c);
      // A subsampled channel fills only the top left part of its LF plane, which is cut out before
      // it is enlarged. One shift serves both directions because {0, 1, 0} halves width and height
      // alike.
      const DoublePlane own(lf[c].xsize >> shift, lf[c].ysize >> shift, lf[c]);
      // Each LF sample stands for 8x8 pixels of its own channel, so a halved channel grows to
      // 135x20. ReferenceColors then brings the channels together.
      enlarged.push_back(
          ReferenceUpsample(own, stream.headers.transform_data, 8, 270 >> shift, 40 >> shift));
    }
    EXPECT_TRUE(AreNear(ToDoublePlanes(steps[0].color), ReferenceColors(frame.header, enlarged),
                        kTolerance));
    for (size_t passes = 1; passes <= 3; ++passes) {
      const Pixels& shown = passes < 3 ? steps[passes].color : file.frames[0].color;
      const DoublePlanes expected =
          ReferenceColors(frame.header, ReferenceVarDctChannels(frame, lf, passes));
      EXPECT_TRUE(AreNear(ToDoublePlanes(shown), expected, kTolerance)) << passes;
    }
  }
}

// Each of the three has a path of its own through the decoder.
TEST(VarDctFrame, OnePassAndTwoPassesTogetherOrApartGiveTheSameBits) {
  std::vector<Bytes> results;
  for (const auto& [num_passes, piece_size] : {std::pair(1, 0), {2, 0}, {2, 100}}) {
    StreamBuilder stream(100, 70);
    FrameRecipe frame = RandomVarDctFrame(stream);
    frame.vardct.kind = RandomSmallKind;
    if (num_passes == 2) {
      SetPasses({1, 0}, frame);
      // The original function is copied into the capture before it is replaced, so the new one
      // calls the old one and not itself.
      frame.vardct.coefficient = [whole = frame.vardct.coefficient](size_t pass, size_t c,
                                                                    const PlacedVarblock& varblock,
                                                                    size_t i) {
        // Division and remainder both round towards zero, so the two parts add up to the value for
        // either sign: -5 splits into -2 and -1, and -2 * 2 - 1 = -5.
        return pass == 0 ? whole(0, c, varblock, i) / 2 : whole(0, c, varblock, i) % 2;
      };
    }
    stream.AddFrame(frame);
    const DecodedFile file = DecodeFile(stream.bytes(), DecodeOptions().Pieces(piece_size));
    ASSERT_TRUE(file.ok());
    results.push_back(file.frames[0].color.bytes);
    // The comparison is exact. The first result, from one pass, is the measure for the other two.
    EXPECT_TRUE(results.back() == results[0]) << num_passes << ", " << piece_size;
  }
}

TEST(VarDctFrame, KeepsSumsOfShiftedPassesThatExceedSixteenBits) {
  StreamBuilder stream(16, 8);
  FrameRecipe frame = stream.VarDctFrame();
  SetPasses({3, 0}, frame);
  frame.vardct.global_scale = 65536;
  frame.vardct.quant = Always(256);
  frame.vardct.coefficient = [](size_t, size_t, const PlacedVarblock&, size_t i) {
    // The first pass gives 5000 << 3 = 40000 and the second adds 5000. Each coded value fits 16
    // bits, but the sum of 45000 exceeds 32767.
    return i == 1 ? 5000 : 0;
  };
  stream.AddFrame(frame);
  EXPECT_TRUE(AreNear(DecodeLastFrame(stream, DecodeOptions().Pieces(1)),
                      ReferenceVarDctPixels(frame), kTolerance));
}

// Takes the recipe by value, so the caller's own stays an ordinary frame. Each level is an eighth
// of the size of the one below it.
FrameRecipe AsLfFrame(FrameRecipe frame, uint32_t level) {
  frame.header.frame_type = FrameType::kLf;
  frame.header.lf_level = level;
  return frame;
}

FrameRecipe UsingLfFrame(FrameRecipe frame) {
  frame.header.SetFlag(FrameFlag::kUseLfFrame, true);
  // Replaces the kinds of the recipe, so a caller that wants others must set them afterwards. The
  // thresholds make the block contexts depend on the LF values taken from the other frame.
  frame.vardct.kind = RandomSmallKind;
  frame.vardct.block_contexts = ContextsWithThresholds();
  return frame;
}

// Also on threads, and with a 128x128 varblock, whose orders take more room than those of others.
TEST(VarDctFrame, TakesItsLfImageFromAChainOfLfFrames) {
  const GridFunction<TransformKind> kKinds[] = {
      Always(TransformKind::kDct8x8), [](size_t bx, size_t by) {
        return bx == 0 && by == 0 ? TransformKind::kDct128x128 : TransformKind::kDct8x8;
      }};
  for (const GridFunction<TransformKind>& kind : kKinds) {
    StreamBuilder stream(300, 130);
    stream.headers.metadata.extra_channels.resize(1);
    const auto sample = [](size_t c, size_t x, size_t y) { return Scramble(0, 255, {c, x, y}); };
    FrameRecipe smallest = AsLfFrame(stream.ModularFrame(), 2);
    smallest.sample = sample;
    const FrameRecipe middle = UsingLfFrame(AsLfFrame(RandomVarDctFrame(stream), 1));
    FrameRecipe full = UsingLfFrame(RandomVarDctFrame(stream));
    full.sample = sample;
    full.vardct.kind = kind;
    // An LF frame must come before the frame that uses it, so the highest level goes first.
    for (const FrameRecipe& frame : {smallest, middle, full}) stream.AddFrame(frame);

    DoublePlanes expected;
    for (size_t c = 0; c < 3; ++c)
      expected.emplace_back(5, 3, [&](int x, int y) { return sample(c, x, y) / 255.0; });
    expected = ReferenceVarDctChannels(full, ReferenceVarDctChannels(middle, expected, 1), 1);
    // The extra channel is coded at full size in the last frame. With colour in VarDCT it is the
    // first channel that takes samples there, hence index 0.
    expected.emplace_back(300, 130, [&](int x, int y) { return sample(0, x, y) / 255.0; });
    SerialRunner threads;
    EXPECT_TRUE(AreNear(DecodeLastFrame(stream, DecodeOptions().Runner(threads.runner())), expected,
                        kTolerance));
  }
}

TEST(VarDctFrame, RefusesWhatCannotBeDecoded) {
  // With all coefficients zero, the last token is the non-zero count of the last block, and this
  // overwrites it. An 8x8 block has 63 positions besides its LF one, so 64 is too many. A count of
  // 63 is possible, but no coefficients follow it.
  const auto set_count = [](uint32_t count) {
    return [count](StreamBuilder&, FrameRecipe& frame) {
      frame.vardct.coefficient = Always(0);
      frame.vardct.tamper = [count](TokenStream& tokens) { tokens.back().value = count; };
    };
  };
  const std::pair<const char*, std::function<void(StreamBuilder&, FrameRecipe&)>> kCases[] = {
      {"more non-zero coefficients than positions", set_count(64)},
      {"non-zero coefficients that never come", set_count(63)},
      {"values after the last block",
       [](StreamBuilder&, FrameRecipe& f) {
         f.vardct.tamper = [](TokenStream& tokens) {
           ASSERT_TRUE(tokens.PushBack(tokens[0]).ok());
         };
       }},
      {"subsampling with LF smoothing",
       [](StreamBuilder&, FrameRecipe& f) {
         // SetSubsampling turns smoothing off, so the flag has to be cleared after it.
         SetSubsampling({0, 1, 0}, f);
         f.header.SetFlag(FrameFlag::kSkipAdaptiveLfSmoothing, false);
       }},
      {"subsampling with large blocks",
       [](StreamBuilder&, FrameRecipe& f) {
         SetSubsampling({0, 1, 0}, f);
         f.vardct.kind = Always(TransformKind::kDct16x16);
       }},
      {"a raw table with a zero",
       [](StreamBuilder&, FrameRecipe& f) {
         f.vardct.tables[1] = RandomEncoding(QuantEncodingMode::kRaw, 1);
         f.vardct.tables[1].raw_values.back() = 0;
       }},
      {"a missing LF frame", [](StreamBuilder&, FrameRecipe& f) { f = UsingLfFrame(f); }},
      {"an LF frame above the highest",
       [](StreamBuilder& stream, FrameRecipe&) {
         // This adds a frame of its own ahead of the ordinary one, which the loop below still
         // appends.
         stream.AddFrame(UsingLfFrame(AsLfFrame(stream.VarDctFrame(), 4)));
       }},
      {"a frame larger than its LF frame",
       [](StreamBuilder& stream, FrameRecipe& f) {
         // The LF frame of a 32x32 image is 4x4, but a height of 33 needs 5 rows of blocks.
         stream.AddFrame(AsLfFrame(stream.ModularFrame(), 1));
         f = UsingLfFrame(f);
         f.header.custom_size_or_origin = true;
         f.header.xsize = 32;
         f.header.ysize = 33;
       }},
  };
  for (const auto& [name, spoil] : kCases) {
    StreamBuilder stream(32, 32);
    FrameRecipe frame = RandomVarDctFrame(stream);
    // Runs before AddFrame, both because it may change the recipe and because it may add earlier
    // frames that this one refers to.
    spoil(stream, frame);
    stream.AddFrame(frame);
    EXPECT_EQ(DecodeFile(stream.bytes()).status, VORN_DEC_ERROR) << name;
  }
}

TEST(VarDctFrame, RefusesAHistogramSetThatItDoesNotHave) {
  StreamBuilder stream(530, 8);
  FrameRecipe frame = stream.VarDctFrame();
  frame.vardct.num_histogram_sets = 3;
  // Keeps the offset at which the section of the last group begins, so that its first byte can be
  // altered in the finished stream.
  const size_t last_group = stream.AddFrame(frame).sections.back().begin;
  Bytes bytes = stream.bytes();
  // Shows that the stream is valid beforehand, so the error below can only come from the changed
  // bits.
  ASSERT_TRUE(DecodeFile(bytes).ok());
  // Its first two bits choose the set.
  bytes[last_group] |= 3;
  EXPECT_EQ(DecodeFile(bytes).status, VORN_DEC_ERROR);
}

// With everything that ties a group to its neighbours or to earlier batches.
void AddIntricateFrame(StreamBuilder& stream) {
  // The headers are set before the recipe is made from the stream.
  stream.headers.metadata.xyb_encoded = true;
  stream.headers.metadata.extra_channels.resize(1);
  FrameRecipe frame = RandomVarDctFrame(stream);
  frame.vardct.kind = RandomSmallKind;
  frame.vardct.shuffled_buckets = 1;
  frame.sample = [](size_t, size_t x, size_t y) { return (x + 3 * y) % 256; };
  frame.noise = {{100, 200, 300, 400, 400, 300, 200, 100}};
  frame.header.restoration_filter = RestorationFilter();
  frame.toc_shuffle = 5;
  SetPasses({1, 0}, frame);
  stream.AddFrame(frame);
}

TEST(VarDctFrame, IsTheSameOnAnyNumberOfThreadsInAnyPiecesAndMemory) {
  StreamBuilder stream(270, 262);
  AddIntricateFrame(stream);
  const DecodedFile expected = DecodeFile(stream.bytes());
  ASSERT_TRUE(expected.ok());
  // The measure is a decode without a runner or a memory manager of its own. Each run gets a fresh
  // pool and fresh memory.
  for (const auto& [threads, piece_size] : {std::pair(2, 0), {3, 1000}, {7, 0}}) {
    const ThreadPool pool(threads);
    TrackingMemory memory;
    const DecodedFile file = DecodeFile(
        stream.bytes(),
        DecodeOptions().Runner(pool.runner()).Pieces(piece_size).Memory(memory.manager()));
    ASSERT_TRUE(file.ok());
    EXPECT_TRUE(file.frames[0].color.bytes == expected.frames[0].color.bytes) << threads;
  }
}

TEST(VarDctFrame, HasTheSameNoiseWhenInputEndsInsideItsTableOfContents) {
  StreamBuilder stream(16, 16);
  AddIntricateFrame(stream);
  const DoublePlanes expected = DecodeLastFrame(stream);
  // A failed decode yields no planes, and two empty results would otherwise count as equal.
  ASSERT_FALSE(expected.empty());
  // Pieces of one byte stop the input at every position, including inside the table of contents. A
  // tolerance of 0 asks for identical samples, noise included.
  EXPECT_TRUE(AreNear(DecodeLastFrame(stream, DecodeOptions().Pieces(1)), expected, 0));
}

// Also in a frame whose groups are decoded along with its two LF groups.
TEST(VarDctFrame, FailsCleanlyWhereverMemoryRunsOut) {
  for (const auto& [xsize, ysize] : {std::pair(24, 16), {2056, 8}}) {
    StreamBuilder stream(xsize, ysize);
    AddIntricateFrame(stream);
    // Refuses the first allocation, then the second and so on, until a decode finishes without
    // reaching the refused call. That run must succeed, and it ends the loop.
    for (size_t call = 0;; ++call) {
      TrackingMemory memory;
      memory.FailCall(call);
      const bool ok = DecodeFile(stream.bytes(), DecodeOptions().Memory(memory.manager())).ok();
      // Checked whether or not decoding succeeded, since nothing may stay allocated on either
      // path.
      ASSERT_EQ(memory.live_blocks(), 0u) << xsize << ", " << call;
      // Decoding must fail exactly when an allocation was refused. This also keeps the loop
      // finite, because a failure for any other reason stops the test here.
      ASSERT_EQ(ok, memory.refusals() == 0) << xsize << ", " << call;
      if (ok) break;
    }
  }
}

}  // namespace
}  // namespace vorn::test
