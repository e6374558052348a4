// The decoder shares no code with the fast path, so a round trip checks it against the format.

#include <gmock/gmock.h>

#include <functional>

#include "support/decode_file.h"
#include "support/encode_image.h"
#include "support/expect_status.h"
#include "support/thread_pool.h"
#include "vorn/entropy/encode/prefix_code_builder.h"
#include "vorn/fast_lossless/fast_path_frame.h"
#include "vorn/fast_lossless/frame_syntax.h"

namespace vorn::test {
namespace {

using ::testing::ElementsAre;
using Pattern = std::function<uint32_t(size_t x, size_t y, size_t c)>;

// Samples of more than 8 bits are stored in 16. Patterns may return any number, as only the low
// bits are kept: all ones become 1023 at a depth of 10.
Picture Paint(size_t xsize, size_t ysize, uint32_t channels, uint32_t bits, const Pattern& pattern,
              VornEndianness endianness = VORN_ENDIAN_LITTLE) {
  Picture picture(xsize, ysize, channels, bits > 8 ? VORN_SAMPLE_UINT16 : VORN_SAMPLE_UINT8);
  picture.format.endianness = endianness;
  for (size_t y = 0; y < ysize; ++y) {
    for (size_t x = 0; x < xsize; ++x) {
      for (size_t c = 0; c < channels; ++c)
        picture.Set(x, y, c, pattern(x, y, c) & LowBitsMask(bits));
    }
  }
  return picture;
}

// The seed depends on the position alone, so a sample is the same however often and in whatever
// order it is asked for.
uint32_t Noise(size_t x, size_t y, size_t c) { return Random(x + 9999 * y + 7777777 * c).Bits(); }

// Settings that the fast path accepts. Alpha, if there is any, gets the depth of the colours,
// because a different one sends the image down the ordinary path.
EncodeSettings FastSettings(const Picture& picture, uint32_t bits) {
  EncodeSettings settings;
  settings.lossless = true;
  settings.effort = 1;
  settings.samples_at_image_depth = true;
  settings.info = BasicInfoOf(picture, /*xyb=*/false);
  settings.info->bits_per_sample = bits;
  if (settings.info->alpha_bits != 0) settings.info->alpha_bits = bits;
  return settings;
}

// Returns the file.
Bytes ExpectExact(const Picture& picture, EncodeSettings settings, bool on_fast_path = true) {
  // Only the ordinary path counts the bits of the table of contents.
  settings.stats = VornEncoderStatsCreate();
  // The settings are a copy, so the statistics object stays within this function and can be
  // destroyed once it has been looked at.
  const EncodeResult encoded = EncodeImage(picture, settings);
  EXPECT_EQ(VornEncoderStatsGet(settings.stats, VORN_STAT_BITS_TOC) == 0, on_fast_path);
  VornEncoderStatsDestroy(settings.stats);

  DecodeOptions options;
  options.format = picture.format;
  options.extra_channels = false;
  // The samples were given at the depth of the image, so they must be asked for in the same way.
  // Otherwise the decoder would scale 13-bit values to the full 16 bits.
  if (settings.samples_at_image_depth) options.bit_depth.type = VORN_BIT_DEPTH_FROM_CODESTREAM;
  const DecodedFile decoded = DecodeFile(encoded.bytes, options);
  EXPECT_TRUE(decoded.ok() && decoded.frames.back().color.bytes == picture.bytes);
  return encoded.bytes;
}

// Codes a single frame without the file around it. The depth is fixed at 8 bits, so the picture
// must have 8-bit samples.
Bytes FrameBytes(const Picture& picture, bool one_shot) {
  // The frame gets its pixels through callbacks into this object, which therefore has to live
  // until Process is done.
  PictureSource source(picture);
  const auto frame = Must(PrepareLosslessFastPath({source.Callbacks(),
                                                   picture.xsize,
                                                   picture.ysize,
                                                   {picture.format.num_channels, 8},
                                                   one_shot}));
  OutputSink sink(DefaultMemoryManager());
  EXPECT_OK(frame->Process(/*is_last=*/true, {}, sink));
  const PaddedBytes bytes = Must(sink.TakeBytes());
  return {bytes.begin(), bytes.end()};
}

TEST(FastLossless, EveryDepthAndChannelCountComesBackExactly) {
  // In the second pattern, 0u - 1 has all bits set and is masked to the largest sample. Channels 0
  // and 2 are at opposite ends in each pixel, with channel 1 at zero. In the third, about one
  // pixel in 61 interrupts a constant 1.
  const Pattern patterns[] = {
      Noise,
      // The largest colour differences, at every pixel.
      [](size_t x, size_t y, size_t c) { return c == 1 ? 0 : 0u - ((x + y + c / 2) & 1); },
      // Runs that start, end and cross rows everywhere within a chunk.
      [](size_t x, size_t y, size_t c) { return Noise(x, y, 0) % 61 == 0 ? Noise(x, y, c) : 1; },
  };
  for (uint32_t bits : {1, 8, 13, 14, 16}) {
    for (uint32_t channels = 1; channels <= 4; ++channels) {
      // A width of 257 leaves a second group of a single column.
      for (size_t xsize : {5, 13, 257}) {
        for (const Pattern& pattern : patterns) {
          SCOPED_TRACE(testing::Message() << bits << " bits, " << channels << " channels, width "
                                          << xsize << ", pattern " << &pattern - patterns);
          // The byte order only matters for samples of 16 bits, that is for the depths above 8.
          const auto order = xsize == 13 ? VORN_ENDIAN_BIG : VORN_ENDIAN_LITTLE;
          const Picture picture = Paint(xsize, 9, channels, bits, pattern, order);
          ExpectExact(picture, FastSettings(picture, bits));
        }
      }
    }
  }
}

TEST(FastLossless, WholeGroupsOfNoiseAndOfZerosFit) {
  // Noise of the full depth does not compress, so this group puts the most strain on the space set
  // aside for its output.
  const Picture noise = Paint(256, 256, 1, 16, Noise);
  ExpectExact(noise, FastSettings(noise, 16));
  const Picture black(256, 256, 3);
  EXPECT_LT(ExpectExact(black, FastSettings(black, 8)).size(), 200u);
}

// The palette starts with an entry for 0 whether or not the image has it, so 511 other colours
// make 512 entries. None of the colours here is 0, because the factor starts at 1.
TEST(FastLossless, UsesAPaletteUpTo511Colours) {
  for (size_t xsize : {64, 300}) {
    for (uint32_t channels : {2, 3, 4}) {
      const auto bits_per_pixel = [&](uint32_t colours) {
        // Multiples of this number have distinct hashes.
        const Picture picture = Paint(xsize, 256, channels, 8, [=](size_t x, size_t y, size_t c) {
          // The product is split into bytes, one for each channel. The largest, 512 * 127 = 65024
          // for two channels and 512 * 32767 = 16776704 for more, fit in 16 and 24 bits, so no two
          // colours become the same.
          return (1 + Noise(x, y, 0) % colours) * (channels == 2 ? 127 : 32767) >> (8 * c);
        });
        return 8.0 * ExpectExact(picture, FastSettings(picture, 8)).size() / (xsize * 256);
      };
      // One colour too many must cost at least two bits per pixel, which shows that the palette
      // was in use up to then.
      EXPECT_LT(bits_per_pixel(511) + 2, bits_per_pixel(512)) << xsize << " " << channels;
    }
  }
}

TEST(FastLossless, BlackIsNotMistakenForAColourWithItsHash) {
  // The first pixel is the only black one. If colours were compared by their hashes alone, it
  // would come back as the colour of all the others.
  const Picture picture = Paint(16, 4, 3, 8, [](size_t x, size_t y, size_t c) {
    constexpr uint8_t kHashZero[] = {172, 181, 1};
    return x + y == 0 ? 0 : kHashZero[c];
  });
  ExpectExact(picture, FastSettings(picture, 8));
}

TEST(FastLossless, RefusesSamplesBeyondTheDepth) {
  Picture picture = Paint(40, 40, 3, 10, Noise);
  // The limit at 10 bits is 1023, while 1500 still fits the 16-bit sample. It is put in the last
  // channel of the last pixel, so the check has to cover the whole image.
  picture.Set(39, 39, 2, 1500);
  EXPECT_EQ(EncodeImage(picture, FastSettings(picture, 10)).error, VORN_ENC_ERR_INTERNAL);
}

TEST(FastLossless, StreamsManyGroupsAlikeOnAnyNumberOfThreads) {
  const ThreadPool pool(3);
  // Groups on both sides of a TOC entry's size step, and more than one batch of them.
  const Picture picture = Paint(256 * 17 + 1, 3, 4, 8, [](size_t x, size_t y, size_t c) {
    return x % 512 < 256 ? Noise(x, y, c) : 0;
  });
  EncodeSettings settings = FastSettings(picture, 8);
  settings.route = EncodeRoute::kChunkedToSeekingProcessor;
  const Bytes serial = ExpectExact(picture, settings);
  settings.route = EncodeRoute::kChunkedToPlainProcessor;
  settings.runner = pool.runner();
  // The file must be identical byte for byte, whatever the route and the order in which threads
  // finish the groups.
  EXPECT_EQ(ExpectExact(picture, settings), serial);
}

TEST(FastLossless, LeavesToTheOrdinaryPathWhatItsHeaderCannotSay) {
  // Alpha is either 0 or 255, so it comes back exactly even when it is stored with one bit.
  const Picture picture = Paint(20, 10, 4, 8, [](size_t x, size_t y, size_t c) {
    return c == 3 ? 255 * (x & 1) : Noise(x, y, c);
  });
  const std::function<void(EncodeSettings&)> changes[] = {
      [](EncodeSettings& s) { s.info->alpha_bits = 1; },
      [](EncodeSettings& s) { s.info->have_animation = VORN_TRUE; },
      [](EncodeSettings& s) {
        s.options = {{VORN_OPTION_FRAME_INDEX_ENTRY, 1}};
      },
      [](EncodeSettings& s) { s.info->bits_per_sample = s.info->alpha_bits = 16; },
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(&change - changes);
    EncodeSettings settings = FastSettings(picture, 8);
    // Samples now span the full range of their type, so 8-bit ones can be stored at another depth
    // and still return unchanged.
    settings.samples_at_image_depth = false;
    change(settings);
    ExpectExact(picture, settings, /*on_fast_path=*/false);
  }
}

TEST(FastLossless, AFrameThatIsNotLastIsFollowedByTheNext) {
  for (uint32_t channels : {1, 4}) {
    // Wider than 256, so each frame has more than one group.
    const Picture first = MakePhoto(260, 5, channels);
    const Picture second = Paint(260, 5, channels, 8, Noise);
    const EncoderPtr enc = MakeEncoder();
    // Both frames share this header, so the second picture must have the size and channels of the
    // first.
    const VornBasicInfo info = BasicInfoOf(first, /*xyb=*/false);
    ASSERT_EQ(VornEncoderSetBasicInfo(enc.get(), &info), VORN_ENC_SUCCESS);
    VornEncoderFrameSettings* frame = VornEncoderFrameSettingsCreate(enc.get(), nullptr);
    VornEncoderSetFrameLossless(frame, VORN_TRUE);
    VornEncoderFrameSettingsSetOption(frame, VORN_OPTION_EFFORT, 1);
    ASSERT_TRUE(AddPicture(frame, first) && AddPicture(frame, second));
    VornEncoderCloseInput(enc.get());

    DecodeOptions options = DecodeOptions().Format(channels, VORN_SAMPLE_UINT8);
    // Each frame is wanted as it was stored, not merged with the one before.
    options.coalescing = false;
    const DecodedFile decoded = DecodeFile(CollectOutput(enc.get()).value(), options);
    ASSERT_TRUE(decoded.ok() && decoded.frames.size() == 2);
    EXPECT_EQ(decoded.frames[0].color.bytes, first.bytes);
    EXPECT_EQ(decoded.frames[1].color.bytes, second.bytes);
  }
}

TEST(FastLossless, StartsWithTheBitsWorkedOutByHand) {
  const Bytes frame = FrameBytes(MakePhoto(8, 8, 3), /*one_shot=*/true);
  EXPECT_THAT(ByteSpan(frame).first(4), ElementsAre(0x08, 0x02, 0x01, 0x00));
  EXPECT_THAT(ByteSpan(frame).subspan(6, 8),
              ElementsAre(0x4B, 0x18, 0x9B, 0x9C, 0x71, 0x84, 0x03, 0x38));
}

TEST(FastLossless, SamplingCountsTheTokensOfABandInTheMiddle) {
  // Of 4 sampled rows 9 to 12, only the first differs from the row above: by 1, from column 19 on.
  // Neither the columns past the last whole chunk nor the rows outside the band may count.
  const Picture picture = Paint(29, 20, 1, 8, [](size_t x, size_t y, size_t) {
    // Row 8 is zero up to column 23, and rows 9 to 12 are zero up to column 18 and then 1.
    // Everything else is noise, which would upset the counts if it were sampled.
    return y < 8 || y > 12 || x >= 24 ? Noise(x, y, 0) : y > 8 && x >= 19;
  });
  const FastCodingPlan plan{{/*channel_count=*/1, /*bit_depth=*/8}, true, std::nullopt};
  std::array<FastTokenCounts, kFastMaxChannels> counts;
  ASSERT_OK(Must(FastGroupCoder::Create(plan, 29, 20))
                .SampleGroupRows({picture.bytes.data(), 29, 29, 20}, 4, &counts));

  // A run of 19, the step, and the four zeros that end its chunk. The last run is never closed.
  FastTokenCounts expected;
  expected.lz77[19 - 8] = 1;
  // One zero belongs to the run, and four follow the step.
  expected.raw[0] = 1 + 4;
  // Differences are numbered 0, -1, 1, -2 and so on, so a step of 1 counts as token 2.
  expected.raw[2] = 1;
  EXPECT_EQ(counts[0].raw, expected.raw);
  EXPECT_EQ(counts[0].lz77, expected.lz77);
}

TEST(FastPalette, IsOrderedByBrightnessAndSkippedForDenseGreys) {
  const auto entries_of = [](const Bytes& rgb) {
    PaletteDetector detector = Must(PaletteDetector::Create(3));
    // The pixels are taken as a single row.
    detector.Scan({rgb.data(), rgb.size(), rgb.size() / 3, 1});
    const std::optional<FastPalette> palette = Must(detector.Finish());
    return palette ? palette->entries() : std::vector<PackedColour>();
  };
  // The first channel is in the lowest byte. Of three equally strong colours, blue is the darkest
  // and green the brightest, and the entry for 0 comes first although no pixel is black.
  EXPECT_THAT(entries_of({9, 0, 0, 0, 9, 0, 0, 0, 9}), ElementsAre(0, 0x090000, 0x09, 0x0900));
  // These two lines sit on either side of the limit: greys 10 and 13 are sparse enough for a
  // palette, while 10 and 12 are not.
  EXPECT_THAT(entries_of({13, 13, 13, 10, 10, 10}), ElementsAre(0, 0x0A0A0A, 0x0D0D0D));
  EXPECT_THAT(entries_of({12, 12, 12, 10, 10, 10}), testing::IsEmpty());
}

// 100 groups may leave 151 bytes of padding, and a TOC entry grows by 4 bits at 1024.
TEST(FastLossless, StreamingLeavesRoomForTheEntryOfThePaddedGlobalSection) {
  // With the most padding, 872 + 151 = 1023 still has the short entry. One byte more gives 1024,
  // so the table grows by a byte and the section is padded to 1024 to match its longer entry.
  EXPECT_THAT(PlanStreamedLayout(872, 4, 100), testing::FieldsAre(5 + 309 + 872, 872));
  EXPECT_THAT(PlanStreamedLayout(873, 4, 100), testing::FieldsAre(5 + 310 + 1024, 1024));
}

TEST(FastPrefixCode, IsTheCheapestCanonicalCodeWithinTheLimits) {
  const uint64_t counts[] = {20, 100, 0, 5, 1};
  const auto code_within = [&](uint8_t max_length) {
    std::vector<CodeWord> code(5);
    // The lengths come first, since the words are derived from them. An unused symbol keeps length
    // 0 and gets no word.
    EXPECT_OK(
        ComputeLimitedCodeLengths(counts, std::vector<LengthLimits>(5, {1, max_length}), code));
    CanonicalCodesFromDepths(code);
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (const CodeWord& symbol : code) pairs.emplace_back(symbol.length, symbol.bits);
    return pairs;
  };
  using testing::Pair;
  // The words are stored with their first bit lowest: 10 becomes 1, and 110 becomes 3. These
  // lengths cost 100 + 2 * 20 + 3 * 6 = 158 bits.
  EXPECT_THAT(code_within(7),
              ElementsAre(Pair(2, 1), Pair(1, 0), Pair(0, 0), Pair(3, 3), Pair(3, 7)));
  // With at most two bits, the four used symbols take all four words and cost 252 bits. In order
  // they are 00, 01, 10 and 11, which read 0, 2, 1 and 3 from the lowest bit.
  EXPECT_THAT(code_within(2),
              ElementsAre(Pair(2, 0), Pair(2, 2), Pair(0, 0), Pair(2, 1), Pair(2, 3)));
}

}  // namespace
}  // namespace vorn::test
