/*
 * Checks the frame header and the geometry derived from it. Which fields are coded depends on the
 * image's metadata and on fields read earlier, so each header is built for a particular image and
 * its bits are spelled out in coding order. The main round trips cover regular, low-frequency and
 * reference frames; other tests change one value at a time around a limit. The last ones call the
 * size, chroma subsampling and pass helpers directly, with numbers that need rounding or have
 * empty ranges.
 */
#include "vorn/headers/frame_header.h"

#include <gmock/gmock.h>

#include <functional>
#include <tuple>

#include "headers/hand_bits.h"
#include "vorn/headers/frame_sizes.h"

namespace vorn::test {
namespace {

using testing::ElementsAre;

constexpr Piece kNoName = Choice(0);
constexpr Piece kNoExtensions = Choice(0);

// 1000 x 700, with one extra channel for each dimension shift.
CodestreamHeaders MakeImage(bool xyb, std::initializer_list<uint32_t> dim_shifts = {}) {
  CodestreamHeaders image;
  // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
  // function that returns one.
  EXPECT_OK(image.size.Set(1000, 700));
  image.metadata.xyb_encoded = xyb;
  for (const uint32_t shift : dim_shifts)
    image.metadata.extra_channels.emplace_back().dim_shift = shift;
  return image;
}

TEST(FrameHeader, AllDefaultDependsOnTheImage) {
  for (const bool xyb : {true, false}) {
    const CodestreamHeaders image = MakeImage(xyb, {0, 2});
    FrameHeader h(&image);
    ExpectWritten(h, {kYes});
    // Stale values show that reading the single all-default bit resets every field, including
    // those of the nested filter.
    h.name = "stale";
    h.lf_level = 3;
    h.restoration_filter.epf_iterations = 0;
    ExpectReadAndWritten({kYes}, h);
    EXPECT_EQ(h.color_transform, xyb ? ColorTransform::kXyb : ColorTransform::kNone);
    EXPECT_EQ(h.x_qm_scale, xyb ? 3u : 2u);
    EXPECT_EQ(h.b_qm_scale, 2u);
    EXPECT_EQ(h.lf_level, 0u);
    EXPECT_EQ(h.group_size_shift, 1u);
    // The default factor is 1 << dim_shift, so shifts of 0 and 2 give 1 and 4.
    EXPECT_THAT(h.extra_channel_upsampling, ElementsAre(1, 4));
    EXPECT_EQ(h.extra_channel_blending.size(), 2u);
    EXPECT_TRUE(h.is_last);
    EXPECT_FALSE(h.save_before_color_transform);
    EXPECT_EQ(h.restoration_filter.epf_iterations, 2u);
  }
}

TEST(FrameHeader, CroppedBlendedAnimatedFrame) {
  CodestreamHeaders image = MakeImage(false, {0, 1});
  image.metadata.have_animation = image.metadata.animation.have_timecodes = true;
  // The flags are a U64 field: 1 + 1 = 2, the patches flag.
  HandBits bits = {kNo, Choice(0), kYes, Choice(1, 4, 1)};  // Modular, with patches.
  bits.Add({kYes, {2, 0}, {2, 1}, {2, 0}});                 // 4:2:0.
  // Every coded factor is 2, but the second extra channel has a dimension shift of 1 and ends up
  // at 4. The group size is 128 << 3 = 1024.
  bits.Add({Choice(1), Choice(1), Choice(1), {2, 3}});      // Upsampling; group size.
  // Three passes with two downsampling steps. Only the first two shifts, 3 and 1, are coded; the
  // last pass has shift 0. The steps have factors 4 and 2 and end with passes 0 and 1.
  bits.Add({Choice(2), Choice(2), {2, 3}, {2, 1}, Choice(2), Choice(1), Choice(0), Choice(1)});
  // The origin is signed and folded: 19 is -10, and 256 + 344 = 600 is 300. The height is 2304 +
  // 96 = 2400.
  bits.Add({kYes, Choice(0, 8, 19), Choice(1, 11, 344), Choice(0, 8, 100), Choice(2, 14, 96)});
  bits.Add({Choice(2), Choice(1), kYes, Choice(3)});  // Blend by channel 1, over slot 3.
  bits.Add({Choice(0), Choice(1)});                   // Replace still names its background.
  bits.Add({Choice(3, 2, 1), kNo, Choice(2)});        // Multiply.
  // Duration and time code are present only because the image is animated. The frame is not the
  // last and is saved in slot 2, hence the mask 1 << 2 = 4 below.
  bits.Add({Choice(2, 8, 40), {32, 0x01020304}, kNo, Choice(2), Choice(1, 4, 1), {8, 'x'}});
  // The four halves are 1, 2, 3 and 4. A modular frame ends this group with its own sigma and
  // codes no quantizer multiplier.
  bits.Add({kNo, kNo, {2, 1}, kNo, kYes, {16, 0x3C00}, {16, 0x4000}, {16, 0x4200}, {16, 0x4400}});
  bits.Add({kNoExtensions, kNoExtensions});

  FrameHeader h(&image);
  ExpectReadAndWritten(bits, h);
  EXPECT_TRUE(h.HasFlag(FrameFlag::kPatches));
  EXPECT_EQ(h.chroma_subsampling.HShift(0), 1u);
  EXPECT_EQ(h.chroma_subsampling.VShift(1), 0u);
  EXPECT_THAT(h.extra_channel_upsampling, ElementsAre(2, 4));
  EXPECT_EQ(ComputeFrameSizes(h).group_dim, 1024u);
  EXPECT_THAT(Span(h.passes.shift.data(), h.passes.num_passes), ElementsAre(3, 1, 0));
  EXPECT_THAT(Span(h.passes.downsample.data(), h.passes.num_downsample), ElementsAre(4, 2));
  EXPECT_EQ(h.x0, -10);
  EXPECT_EQ(h.y0, 300);
  EXPECT_EQ(h.ysize, 2400u);
  EXPECT_EQ(h.blending.mode, BlendMode::kBlend);
  EXPECT_EQ(h.blending.alpha_channel, 1u);
  EXPECT_EQ(h.blending.source, 3u);
  EXPECT_EQ(h.extra_channel_blending[0].source, 1u);
  EXPECT_EQ(h.extra_channel_blending[1].mode, BlendMode::kMultiply);
  EXPECT_EQ(h.animation.duration, 40u);
  EXPECT_EQ(h.animation.timecode, 0x01020304u);
  EXPECT_EQ(h.SavedSlotMask(), 4u);
  EXPECT_EQ(h.name, "x");
  EXPECT_EQ(h.restoration_filter.epf_pass2_sigma_scale, 2);
  EXPECT_EQ(h.restoration_filter.epf_sigma_for_modular, 4);
}

TEST(FrameHeader, FrameThatUsesAnLfFrameCodesNoUpsampling) {
  const CodestreamHeaders image = MakeImage(true, {1});
  // The flags are 17 + 15 = 32. The two 3-bit scales follow directly, where the colour and extra
  // channel upsampling would otherwise be.
  HandBits bits = {kNo, Choice(0), kNo, Choice(2, 8, 15), {3, 4}, {3, 1}, Choice(0), kNo};
  // Not last and replacing everything, so it says whether it is saved before the colour transform.
  bits.Add({Choice(0), Choice(0), kNo, Choice(0), kYes, kNoName});
  bits.Add({kNo, kYes, kYes});
  // Halves from 1024 up are 1 apart, so consecutive bit patterns give consecutive numbers. Each
  // weight can then be traced to its position: the corner of channel 1 is the fourth, 1027.
  for (uint64_t i = 0; i < 6; ++i) bits.Add({{16, 0x6400 + i}});  // 1024 + i.
  // Three optional groups: eight sharpness values, five weights and four sigma values. The number
  // of filter iterations comes once, ahead of the first group. The last group starts with the
  // quantizer multiplier because this is not a modular frame.
  for (const uint64_t count : {8, 5, 4}) {
    if (count == 8) bits.Add({{2, 3}});
    bits.Add({kYes});
    for (uint64_t i = 0; i < count; ++i) bits.Add({{16, 0x6400 + i}});
  }
  FrameHeader h(&image);
  ExpectReadAndWritten(bits.Add({kNoExtensions, kNoExtensions}), h);
  // Upsampling was not coded, so the factor comes from the dimension shift alone: 1 << 1.
  EXPECT_THAT(h.extra_channel_upsampling, ElementsAre(2));
  EXPECT_EQ(h.x_qm_scale, 4u);
  EXPECT_TRUE(h.save_before_color_transform);
  const RestorationFilter& filter = h.restoration_filter;
  EXPECT_EQ(filter.gabor_weights[1].corner, 1027);
  EXPECT_EQ(filter.epf_sharpness[7], 1031);
  EXPECT_EQ(filter.epf_pass1_zero_flush, 1027);
  EXPECT_EQ(filter.epf_quant_multiplier, 1024);
  EXPECT_EQ(filter.epf_border_sad_multiplier, 1027);
}

TEST(FrameHeader, LfAndReferenceFramesHaveNoPlaceOnTheCanvas) {
  const CodestreamHeaders image = MakeImage(true);
  FrameHeader lf(&image);
  ExpectReadAndWritten({kNo,
                        Choice(1),
                        kYes,
                        Choice(0),
                        Choice(0),
                        {2, 1},
                        Choice(0),
                        Choice(1),
                        kNoName,
                        kYes,
                        kNoExtensions},
                       lf);
  // Level 2 is reduced by 8 twice: 1000 / 64 and 700 / 64, rounded up, are 16 and 11.
  EXPECT_EQ(ComputeFrameSizes(lf).xsize, 16u);
  EXPECT_EQ(ComputeFrameSizes(lf).ysize, 11u);
  // Low-frequency frames use slots above the four reference slots, so level 2 sets bit 5. The two
  // expectations after this are implied by the frame type, as neither field is coded.
  EXPECT_EQ(lf.SavedSlotMask(), 32u);
  EXPECT_TRUE(lf.save_before_color_transform);
  EXPECT_FALSE(lf.is_last);

  // A reference frame codes a size but no origin, and neither passes nor blending.
  const auto small_reference = [](Piece before_color_transform) {
    return HandBits{kNo,
                    Choice(2),
                    kYes,
                    Choice(0),
                    Choice(0),
                    {2, 1},
                    kYes,
                    Choice(0, 8, 9),
                    Choice(0, 8, 7),
                    Choice(3),
                    before_color_transform,
                    kNoName,
                    kYes,
                    kNoExtensions};
  };
  FrameHeader reference(&image);
  ExpectReadAndWritten(small_reference(kYes), reference);
  EXPECT_EQ(reference.xsize, 9u);
  EXPECT_EQ(reference.SavedSlotMask(), 8u);
  EXPECT_FALSE(reference.RequiresBlending());
  // A reference smaller than the canvas has to be saved before the colour transform, so the same
  // bits with that flag cleared are refused.
  EXPECT_ERROR(Read(small_reference(kNo), reference));
}

TEST(FrameHeader, SkipsExtensionsOfTheFilterAndOfItself) {
  const CodestreamHeaders image = MakeImage(true);
  HandBits bits = {kNo, Choice(0), kNo, Choice(0), Choice(0), {3, 3}, {3, 2}, Choice(0), kNo};
  bits.Add({Choice(0), kYes, kNoName, kNo, kNo, {2, 0}});
  // The filter's mask is 1 + 2 = 3. Its two extensions take 3 and 4 bits, skipped together as the
  // 7 ones.
  bits.Add({Choice(1, 4, 2), Choice(1, 4, 2), Choice(1, 4, 3), {7, 127}});
  // The header's own mask is 1, with one extension of 17 + 3 = 20 bits. Read also checks that
  // every bit was consumed, so a wrong skip length shows up.
  bits.Add({Choice(1, 4, 0), Choice(2, 8, 3), {20, 0xFFFFF}});
  FrameHeader h(&image);
  EXPECT_OK(Read(bits, h));
}

TEST(FrameHeader, IsPartialWhenSomeOfTheCanvasShows) {
  const CodestreamHeaders image = MakeImage(true);
  const struct {
    int32_t x0, y0;
    uint32_t xsize, ysize;
    // From -10, a width of 1010 just reaches the right edge at 1000, while 1009 leaves one column
    // uncovered. The last case lies wholly left of the canvas, which also counts as partial.
    bool partial;
  } kCases[] = {{0, 0, 1000, 700, false},  {-10, -10, 1010, 710, false}, {-10, 0, 1009, 700, true},
                {0, -10, 1000, 709, true}, {1, 0, 1000, 700, true},      {0, 1, 1000, 700, true},
                {-20, 0, 10, 700, true}};
  for (const auto& c : kCases) {
    FrameHeader h(&image);
    h.custom_size_or_origin = true;
    std::tie(h.x0, h.y0, h.xsize, h.ysize) = std::tie(c.x0, c.y0, c.xsize, c.ysize);
    EXPECT_EQ(h.IsPartial(), c.partial) << &c - kCases;
  }
}

TEST(FrameHeader, RefusesValuesOutOfRange) {
  // With 0 the factors 4 and 2 fall and the last passes 1 and 2 rise, as required. Equal factors,
  // equal passes, or a pass index of 3 among three passes break this.
  const auto set_passes = [](FrameHeader& h, uint32_t second_factor, uint32_t second_last_pass) {
    h.passes.num_passes = 3;
    h.passes.num_downsample = 2;
    h.passes.downsample = {4, second_factor};
    h.passes.last_pass = {1, second_last_pass};
  };
  // Each makes the header valid with 0 and invalid with 1.
  const std::function<void(FrameHeader&, uint32_t)> kCases[] = {
      [](auto& h, auto over) { h.extra_channel_upsampling = {8u << over}; },
      [](auto& h, auto over) { h.upsampling = 2 << over; },
      [](auto& h, auto over) { h.blending.mode = static_cast<BlendMode>(4 + over); },
      [](auto& h, auto over) {
        // The image has one extra channel, so 0 is the only valid alpha index.
        h.blending.mode = BlendMode::kBlend, h.blending.alpha_channel = over;
      },
      [](auto& h, auto over) { h.custom_size_or_origin = true, h.xsize = 5, h.ysize = 1 - over; },
      [](auto& h, auto over) { h.passes.num_passes = 11 + over; },
      [&](auto& h, auto over) { set_passes(h, 2 << over, 2); },
      [&](auto& h, auto over) { set_passes(h, 2, 2 - over); },
      [&](auto& h, auto over) { set_passes(h, 2, 2 + over); },
      [](auto& h, auto over) {
        h.restoration_filter.gabor_custom = true;
        // The centre weight is 1 and there are four side and four corner neighbours. 1 - 4 * 0.125
        // leaves 0.5, but with the corners as well the sum is 0 and the kernel cannot be
        // normalized.
        h.restoration_filter.gabor_weights[2] = {-0.125f, -0.125f * over};
      },
      [](auto& h, auto over) {
        // The sigma is coded only for modular frames, so the encoding has to be set for the bad
        // value to be noticed.
        h.encoding = FrameEncoding::kModular;
        h.restoration_filter.epf_sigma_for_modular = 0.5f - 0.5f * over;
      },
  };
  // The dimension shift of 1 gives the extra channel a default factor of 2. Colour upsampling of 2
  // matches it, and 4 exceeds it.
  const CodestreamHeaders image = MakeImage(true, {1});
  for (const auto& change : kCases) {
    for (const uint32_t over : {0, 1}) {
      FrameHeader h(&image);
      change(h, over);
      // Sizing runs the same checks as writing, so no writer is needed.
      EXPECT_EQ(CountFieldBits(h).ok(), over == 0) << "case " << &change - kCases;
    }
  }
}

TEST(FrameHeader, PreviewIsAPlainFrameOfThePreviewsSize) {
  CodestreamHeaders image = MakeImage(true, {0});
  image.metadata.preview.xsize = 33;
  const std::function<void(FrameHeader&)> kChanges[] = {
      [](auto& h) { h.name = "the only valid one"; },
      [](auto& h) { h.frame_type = FrameType::kSkipProgressive; },
      [](auto& h) { h.blending.mode = BlendMode::kAdd; },
      [](auto& h) { h.extra_channel_blending[0].mode = BlendMode::kAdd; },
      [](auto& h) { h.custom_size_or_origin = true, h.xsize = 1000, h.ysize = 700; },
  };
  FrameHeader preview(&image);
  preview.is_preview = true;
  EXPECT_EQ(ComputeFrameSizes(preview).xsize, 33u);
  for (const auto& change : kChanges) {
    FrameHeader h(&image);
    change(h);
    BitWriter writer(DefaultMemoryManager());
    // The header is written as an ordinary frame, where each change is valid. Only reading it as a
    // preview may refuse it.
    ASSERT_OK(WriteFieldBundle(h, writer, StatsLayer::kHeaders, nullptr));
    BitReader reader(writer.Bytes());
    // Only the first entry, the name, is allowed in a preview. Keep it first when adding cases.
    EXPECT_EQ(ReadFrameHeader(reader, preview).ok(), &change == kChanges);
  }
}

TEST(FrameHeader, RefusesMoreGroupsThan32BitsCount) {
  CodestreamHeaders image;
  // With the default groups of 256 there are 2^16 along each side, and 2^32 in all is one more
  // than a uint32_t can hold.
  ASSERT_OK(image.size.Set(1 << 24, 1 << 24));
  FrameHeader h(&image);
  const uint8_t all_default[] = {1};
  BitReader reader(all_default);
  EXPECT_ERROR(ReadFrameHeader(reader, h));
}

TEST(FrameSizes, CountBlocksAndGroups) {
  // 1000 / 2 = 500 pixels need 63 blocks, which pad to 504 and upsample to 1008. Vertically, 350
  // pixels need 44 blocks, which give 352 and then 704.
  const FrameSizes halved = FillFrameSizes(1000, 700, 1, 0, 0, /*is_modular=*/false, 2);
  EXPECT_THAT((std::array{halved.xsize, halved.xsize_blocks, halved.xsize_padded,
                          halved.xsize_upsampled_padded, halved.ysize_upsampled_padded}),
              ElementsAre(500, 63, 504, 1008, 704));

  // Horizontal subsampling makes block columns come in pairs: 2049 / 16 rounds up to 129 pairs, or
  // 258 blocks. There are 9 by 2 groups.
  const FrameSizes subsampled = FillFrameSizes(2049, 260, 1, 1, 0, /*is_modular=*/false, 1);
  EXPECT_THAT((std::array{subsampled.xsize_blocks, subsampled.ysize_blocks, subsampled.num_groups,
                          subsampled.num_lf_groups}),
              ElementsAre(258, 33, 18, 2));
  EXPECT_EQ(subsampled.GroupRect(17), (Rect{2048, 256, 1, 4}));
  // The last group is a single pixel wide but still two blocks wide, because of the pairing.
  EXPECT_EQ(subsampled.GroupBlockRect(17), (Rect{256, 32, 2, 1}));
  EXPECT_EQ(subsampled.LfGroupBlockRect(1), (Rect{256, 0, 2, 33}));

  // Modular frames are not padded to whole blocks.
  EXPECT_EQ(FillFrameSizes(1001, 700, 0, 0, 0, /*is_modular=*/true, 1).xsize_padded, 1001u);
}

TEST(ChromaSubsampling, TakesJpegSamplingFactors) {
  ChromaSubsampling s;
  // The factors come in JPEG order with luma first, while the modes are stored with luma in the
  // middle. Luma, 2x2, is therefore modes[1], and the first chroma component, 2x1, is modes[0].
  ASSERT_OK(s.SetFromFactors({2, 2, 1}, {2, 1, 2}));
  EXPECT_THAT(s.modes, ElementsAre(2, 1, 3));
  EXPECT_THAT((std::array{s.HShift(0), s.VShift(0), s.HShift(2), s.VShift(2)}),
              ElementsAre(0, 1, 1, 0));
  EXPECT_FALSE(IsChromaSubsamplingUniform(s));
  // Only the ratio between components matters: when all have the same factors, nothing is
  // subsampled.
  ASSERT_OK(s.SetFromFactors({2, 2, 2}, {1, 1, 1}));
  EXPECT_TRUE(IsChromaSubsamplingUniform(s));
  EXPECT_ERROR(s.SetFromFactors({4, 1, 1}, {1, 1, 1}));
}

TEST(PassShiftRange, GivesEachShiftToOnePass) {
  PassesInfo passes;
  passes.num_passes = 4;
  passes.num_downsample = 2;
  passes.downsample = {4, 2};
  passes.last_pass = {0, 2};
  // Pairs of lowest and highest shift. Pass 0 completes factor 4, which is shift 2. Pass 1
  // completes nothing, so its range is empty, with the lowest above the highest. Pass 2 completes
  // factor 2, and the final pass always goes down to shift 0.
  const int kExpected[4][2] = {{2, 2}, {2, 1}, {1, 1}, {0, 0}};
  for (size_t pass = 0; pass < 4; ++pass) {
    const PassShiftRange range = GetPassShiftRange(passes, pass);
    EXPECT_THAT(kExpected[pass], ElementsAre(range.min_shift, range.max_shift)) << pass;
  }
}

}  // namespace
}  // namespace vorn::test
