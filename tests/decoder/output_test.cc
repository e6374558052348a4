/*
 * Decodes small streams built in memory and compares what reaches the caller's buffers and
 * callbacks with values worked out by hand. The format tests decode a known pattern in one go with
 * DecodeFile, and CountWrong traces the shown pixels back to the pattern through StoredAt. The
 * later tests drive a Decoder step by step, because they check which status comes when: an output
 * target is set once Next has asked for it or has reported the basic info. CallbackLog is the
 * state that the pixel callbacks write into.
 */
#include <cmath>

#include "decoder/fixtures.h"
#include "support/thread_pool.h"

namespace vorn::test {
namespace {

// Which stored pixel is shown at (x, y) of the upright image, from the Exif definitions.
std::pair<size_t, size_t> StoredAt(uint32_t orientation, size_t x, size_t y, size_t stored_xsize,
                                   size_t stored_ysize) {
  // Both sizes must be at least 1 and the orientation 1 to 8. Table entries for other orientations
  // may wrap around, which does no harm as they are unsigned and not returned. With 261 by 3
  // stored pixels and orientation 6, upright (0, 0) gives (y, bottom - x) = (0, 2), the lower left
  // stored pixel.
  const size_t right = stored_xsize - 1;
  const size_t bottom = stored_ysize - 1;
  const std::pair<size_t, size_t> stored[] = {
      {x, y}, {right - x, y},  {right - x, bottom - y}, {x, bottom - y},
      {y, x}, {y, bottom - x}, {right - y, bottom - x}, {right - y, x}};
  return stored[orientation - 1];
}

// How many samples differ from the pattern, which starts with `first_channel`.
size_t CountWrong(const Pixels& pixels, size_t first_channel, uint32_t orientation) {
  const VornSampleType type = pixels.format.data_type;
  // The pattern is in units of 8-bit samples: 255 becomes 255 * 257 = 65535 for 16 bits and 1.0
  // for the float types.
  const double scale = type == VORN_SAMPLE_UINT8 ? 1 : type == VORN_SAMPLE_UINT16 ? 257 : 1 / 255.0;
  // Half floats just below 1 lie about 4.9e-4 apart, so correct rounding stays within half of
  // that. For integers, 1e-6 amounts to an exact match.
  const double tolerance = type == VORN_SAMPLE_FLOAT16 ? 5e-4 : 1e-6;
  const size_t xsize = orientation > 4 ? pixels.ysize : pixels.xsize;
  const size_t ysize = orientation > 4 ? pixels.xsize : pixels.ysize;
  const SampleFunction pattern = Pattern();
  size_t wrong = 0;
  for (size_t y = 0; y < pixels.ysize; ++y) {
    for (size_t x = 0; x < pixels.xsize; ++x) {
      const auto [sx, sy] = StoredAt(orientation, x, y, xsize, ysize);
      for (size_t c = 0; c < pixels.format.num_channels; ++c) {
        const double expected = pattern(first_channel + c, sx, sy) * scale;
        // Written as a negated <= so that a NaN counts as wrong; a plain > would be false for it
        // and let it pass.
        wrong += !(std::abs(pixels.At(x, y, c) - expected) <= tolerance);
      }
    }
  }
  return wrong;
}

// With alpha and a depth channel.
Bytes FiveChannelImage(uint32_t xsize, uint32_t ysize, uint32_t orientation = 1) {
  StreamBuilder stream(xsize, ysize);
  // The headers are filled in before PatternFrame gets the stream. Colour then has channels 0 to
  // 2, alpha 3 and depth 4.
  stream.headers.metadata.orientation = orientation;
  stream.headers.metadata.extra_channels.resize(2);
  stream.headers.metadata.extra_channels[1].type = ExtraChannelType::kDepth;
  stream.AddFrame(PatternFrame(stream));
  return stream.bytes();
}

TEST(Output, EveryFormatAndOrientationMatchesTheIndexFormula) {
  const VornPixelFormat formats[] = {
      {3, VORN_SAMPLE_UINT8, VORN_ENDIAN_NATIVE, 0},
      {4, VORN_SAMPLE_UINT8, VORN_ENDIAN_BIG, 7},
      {3, VORN_SAMPLE_UINT16, VORN_ENDIAN_BIG, 4},
      {4, VORN_SAMPLE_UINT16, VORN_ENDIAN_LITTLE, 1},
      {3, VORN_SAMPLE_FLOAT16, VORN_ENDIAN_NATIVE, 3},
      {4, VORN_SAMPLE_FLOAT16, VORN_ENDIAN_BIG, 64},
      {3, VORN_SAMPLE_FLOAT32, VORN_ENDIAN_BIG, 5},
      {4, VORN_SAMPLE_FLOAT32, VORN_ENDIAN_NATIVE, 48},
  };
  for (uint32_t orientation = 1; orientation <= 8; ++orientation) {
    const Bytes file = FiveChannelImage(261, 3, orientation);
    for (size_t i = 0; i < std::size(formats); ++i) {
      SCOPED_TRACE(testing::Message() << "orientation " << orientation << ", format " << i);
      DecodeOptions options;
      options.format = formats[i];
      // Two neighbouring formats share a sample type, and the parity flips with the orientation,
      // so each format is decoded four times through callbacks and four times into buffers.
      options.use_callback = (i / 2 + orientation) % 2 == 0;
      // One format for each orientation keeps the image as stored, such as i = 5 for orientation
      // 6.
      options.keep_orientation = i + 1 == orientation;
      const DecodedFile decoded = DecodeFile(file, options);
      ASSERT_TRUE(decoded.ok());

      const uint32_t applied = options.keep_orientation ? 1 : orientation;
      // The reported orientation is what is left for the caller to do, so it is 1 once the decoder
      // has turned the image.
      EXPECT_EQ(decoded.info.orientation, options.keep_orientation ? orientation : 1);
      EXPECT_EQ(decoded.info.xsize, applied > 4 ? 3u : 261u);
      const DecodedFrame& frame = decoded.frames.at(0);
      EXPECT_EQ(frame.color.xsize, decoded.info.xsize);
      EXPECT_EQ(CountWrong(frame.color, 0, applied), 0u);
      EXPECT_EQ(CountWrong(frame.extra_channels.at(0), 3, applied), 0u);
      EXPECT_EQ(CountWrong(frame.extra_channels.at(1), 4, applied), 0u);
    }
  }
}

// Grey is repeated for the colour channels asked for, and the alpha that the image lacks becomes
// opaque 255. The comparison uses pixel (4, 1), the last of the 5 by 2 image.
TEST(Output, GreyAndMissingAlphaFillTheChannelsAskedFor) {
  StreamBuilder stream(5, 2);
  stream.headers.metadata.color_encoding = SrgbColorEncoding(/*is_gray=*/true);
  stream.AddFrame(PatternFrame(stream));
  const float gray = Pattern()(0, 4, 1);
  const std::vector<float> expected[] = {
      {gray}, {gray, 255}, {gray, gray, gray}, {gray, gray, gray, 255}};
  for (uint32_t n = 1; n <= 4; ++n) {
    const DecodedFile decoded =
        DecodeFile(stream.bytes(), DecodeOptions().Format(n, VORN_SAMPLE_UINT8));
    ASSERT_TRUE(decoded.ok());
    const std::vector<float> samples = decoded.frames.at(0).color.Samples();
    EXPECT_EQ(std::vector<float>(samples.end() - n, samples.end()), expected[n - 1]);
  }
}

TEST(Output, UnpremultiplyingNeedsAssociatedAlpha) {
  for (const bool associated : {false, true}) {
    StreamBuilder stream(2, 2);
    stream.headers.metadata.extra_channels.resize(1);
    stream.headers.metadata.extra_channels[0].alpha_associated = associated;
    FrameRecipe frame = stream.ModularFrame();
    // Alpha 51 is 51 / 255 = 0.2, so unpremultiplying turns the colour into 20 / 0.2 = 100.
    frame.sample = [](size_t c, size_t, size_t) { return c == 3 ? 51 : 20; };
    stream.AddFrame(frame);
    for (const bool unpremultiply : {false, true}) {
      DecodeOptions options = DecodeOptions().Format(4, VORN_SAMPLE_UINT8);
      options.unpremultiply_alpha = unpremultiply;
      EXPECT_EQ(DecodeFile(stream.bytes(), options).frames.at(0).color.At(1, 1),
                associated && unpremultiply ? 100 : 20);
    }
  }
}

TEST(Output, TheBitDepthScalesEachChannelOrIsRefused) {
  StreamBuilder stream(2, 2);
  // Colour sample 5 of 4 bits is 5 / 15, a third of the range, and 1023 of 10 bits is the full
  // range. So 16 bits give 65535 / 3 = 21845 and 65535, and 12 bits give 4095 / 3 = 1365 and 4095.
  stream.headers.metadata.bit_depth.bits_per_sample = 4;
  stream.headers.metadata.extra_channels.resize(1);
  stream.headers.metadata.extra_channels[0].bit_depth.bits_per_sample = 10;
  FrameRecipe frame = stream.ModularFrame();
  frame.sample = [](size_t c, size_t, size_t) { return c == 3 ? 1023 : 5; };
  stream.AddFrame(frame);

  struct Case {
    VornSampleType type;
    VornBitDepth depth;
    // Both 0 for a refusal.
    float color;
    float extra;
  };
  // The depth from the codestream returns the coded integers unscaled. An 8-bit type refuses 12
  // bits, and an explicit depth of 0 is refused too.
  const Case cases[] = {
      {VORN_SAMPLE_UINT16, {VORN_BIT_DEPTH_FROM_PIXEL_FORMAT, 0, 0}, 21845, 65535},
      {VORN_SAMPLE_UINT16, {VORN_BIT_DEPTH_FROM_CODESTREAM, 0, 0}, 5, 1023},
      {VORN_SAMPLE_UINT16, {VORN_BIT_DEPTH_EXPLICIT, 12, 0}, 1365, 4095},
      {VORN_SAMPLE_UINT8, {VORN_BIT_DEPTH_EXPLICIT, 12, 0}, 0, 0},
      {VORN_SAMPLE_UINT8, {VORN_BIT_DEPTH_EXPLICIT, 0, 0}, 0, 0},
      // The colour channels would fit, but not the extra one.
      {VORN_SAMPLE_UINT8, {VORN_BIT_DEPTH_FROM_CODESTREAM, 0, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    DecodeOptions options = DecodeOptions().Format(3, c.type);
    options.bit_depth = c.depth;
    const DecodedFile decoded = DecodeFile(stream.bytes(), options);
    ASSERT_EQ(decoded.ok(), c.color != 0) << &c - cases;
    if (!decoded.ok()) continue;
    EXPECT_EQ(decoded.frames.at(0).color.At(1, 1), c.color);
    EXPECT_EQ(decoded.frames.at(0).extra_channels.at(0).At(1, 1), c.extra);
  }
}

TEST(Output, BufferSizesLeaveTheLastRowUnpadded) {
  constexpr size_t kRefused = 0;
  // A row of 100 RGBA floats takes 1600 bytes, a multiple of 64; an alignment of 48 makes it 34 *
  // 48 = 1632. The last of the 50 rows counts without padding, hence 1600 + 1632 * 49. With an
  // alignment of 2^31 the total does not fit a 32-bit size_t.
  const std::pair<VornPixelFormat, size_t> cases[] = {
      {{4, VORN_SAMPLE_FLOAT32, VORN_ENDIAN_NATIVE, 64}, 1600 * 50},
      {{4, VORN_SAMPLE_FLOAT32, VORN_ENDIAN_NATIVE, 48}, 1600 + 1632 * 49},
      {{3, VORN_SAMPLE_UINT8, VORN_ENDIAN_NATIVE, 8}, 300 + 304 * 49},
      {{3, VORN_SAMPLE_UINT8, VORN_ENDIAN_NATIVE, 1u << 31},
       static_cast<size_t>(sizeof(size_t) == 4 ? kRefused : 300 + (49ull << 31))},
      {{0, VORN_SAMPLE_UINT8, VORN_ENDIAN_NATIVE, 0}, kRefused},
      {{2, VORN_SAMPLE_UINT8, VORN_ENDIAN_NATIVE, 0}, kRefused},
      {{5, VORN_SAMPLE_UINT8, VORN_ENDIAN_NATIVE, 0}, kRefused},
      {{3, static_cast<VornSampleType>(4), VORN_ENDIAN_NATIVE, 0}, kRefused},
      {{3, static_cast<VornSampleType>(-1), VORN_ENDIAN_NATIVE, 0}, kRefused},
  };
  Decoder dec(VORN_DEC_BASIC_INFO | VORN_DEC_IMAGE_READY, PatternImage(100, 50));
  size_t size = 0;
  // The decoder holds the stream already, but the image size is unknown until Next has read the
  // basic info.
  EXPECT_EQ(VornDecoderImageOutBufferSize(dec, &kRgb8, &size), VORN_DEC_NEEDS_INPUT);
  ASSERT_EQ(dec.Next(), VORN_DEC_BASIC_INFO);
  for (const auto& [format, expected] : cases) {
    // Set back for each case, so that a refusal cannot pass with the size left by the previous
    // one.
    size = kRefused;
    EXPECT_EQ(VornDecoderImageOutBufferSize(dec, &format, &size),
              expected == kRefused ? VORN_DEC_ERROR : VORN_DEC_SUCCESS);
    EXPECT_EQ(size, expected);
  }
  Bytes short_by_one(100 * 50 * 3 - 1);
  EXPECT_EQ(dec.SetBuffer(short_by_one), VORN_DEC_ERROR);
  EXPECT_EQ(VornDecoderExtraChannelBufferSize(dec, &kRgb8, &size, 0), VORN_DEC_ERROR);
}

// Counts the calls of the three callbacks, and how often each pixel arrives.
struct CallbackLog {
  // The decoder gets a plain pointer to the log, so declare the log before the decoder to let it
  // live longer.
  explicit CallbackLog(size_t width, size_t height) : xsize(width), arrivals(width * height) {}

  // Init returns the log itself, and that return value is the pointer the other two callbacks
  // receive. Returning null is how init refuses the frame.
  VornDecoderStatus SetOn(VornDecoder* dec) {
    return VornDecoderSetMultithreadedImageOutCallback(
        dec, &kRgb8,
        [](void* opaque, size_t threads, size_t pixels) -> void* {
          auto& log = *static_cast<CallbackLog*>(opaque);
          log.num_threads = threads;
          log.max_pixels = pixels;
          ++log.inits;
          return log.refuse ? nullptr : opaque;
        },
        [](void* opaque, size_t thread, size_t x, size_t y, size_t count, const void*) {
          auto& log = *static_cast<CallbackLog*>(opaque);
          EXPECT_LT(thread, log.num_threads);
          EXPECT_LE(count, log.max_pixels);
          // Worker threads may run this at the same time. It needs no lock as long as no two calls
          // share a pixel, since they then touch different ints.
          for (size_t i = 0; i < count; ++i) ++log.arrivals[y * log.xsize + x + i];
        },
        [](void* opaque) { ++static_cast<CallbackLog*>(opaque)->destroys; }, this);
  }

  const size_t xsize;
  std::vector<int> arrivals;
  bool refuse = false;
  size_t num_threads = 0;
  size_t max_pixels = 0;
  int inits = 0;
  int destroys = 0;
};

TEST(Output, ThreadedCallbacksGetEachPixelOnceBetweenOneInitAndOneDestroy) {
  const Bytes file = PatternImage(1100, 2);
  const ThreadPool pool(3);
  CallbackLog log(1100, 2);
  Decoder dec(VORN_DEC_IMAGE_READY);
  VornDecoderSetParallelRunner(dec, pool.runner().run, pool.runner().opaque);
  VornDecoderStatus status;
  // Feeds the stream byte by byte, so that the frame is spread over many calls of Next, which must
  // still lead to a single init and a single destroy.
  for (size_t given = 0; (status = dec.Next()) != VORN_DEC_IMAGE_READY;) {
    ASSERT_NE(status, VORN_DEC_ERROR);
    if (status == VORN_DEC_NEEDS_IMAGE_BUFFER) {
      ASSERT_EQ(log.SetOn(dec), VORN_DEC_SUCCESS);
    } else {
      dec.GiveMore(ByteSpan(file).subspan(given++, 1));
    }
  }
  EXPECT_THAT(log.arrivals, testing::Each(1));
  EXPECT_EQ(log.inits, 1);
  EXPECT_EQ(log.destroys, 1);
}

TEST(Output, ARefusingInitCallbackFailsTheFrame) {
  CallbackLog log(4, 4);
  log.refuse = true;
  Decoder dec(VORN_DEC_IMAGE_READY, PatternImage(4, 4));
  ASSERT_EQ(dec.Next(), VORN_DEC_NEEDS_IMAGE_BUFFER);
  ASSERT_EQ(log.SetOn(dec), VORN_DEC_SUCCESS);
  EXPECT_EQ(dec.Next(), VORN_DEC_ERROR);
  // The reset lets the decoder release the frame before the count is read. Destroy must not run
  // for an init that returned null.
  VornDecoderReset(dec);
  EXPECT_EQ(log.destroys, 0);
}

TEST(Output, EachFrameHasEitherABufferOrCallbacks) {
  StreamBuilder stream(4, 3);
  stream.headers.metadata.have_animation = true;
  for (size_t i = 0; i < 3; ++i) {
    FrameRecipe frame = PatternFrame(stream, i);
    frame.header.animation.duration = 1;
    frame.header.is_last = i == 2;
    stream.AddFrame(frame);
  }
  CallbackLog log(4, 3);
  Bytes buffer(4 * 3 * 3);
  Decoder dec(VORN_DEC_IMAGE_READY, stream.bytes());
  for (const bool use_buffer : {false, true, false}) {
    ASSERT_EQ(dec.Next(), VORN_DEC_NEEDS_IMAGE_BUFFER);
    // The first target set for a frame stands, and the other kind is refused. The choice is open
    // again when Next asks for the following frame.
    EXPECT_EQ(use_buffer ? dec.SetBuffer(buffer) : log.SetOn(dec), VORN_DEC_SUCCESS);
    EXPECT_EQ(use_buffer ? log.SetOn(dec) : dec.SetBuffer(buffer), VORN_DEC_ERROR);
    ASSERT_EQ(dec.Next(), VORN_DEC_IMAGE_READY);
  }
  // Frame 1 went to the buffer, and frames 0 and 2 to the callbacks, so each pixel arrived there
  // twice.
  EXPECT_EQ(buffer, Rgb8Of(Pattern(1), 4, 3));
  EXPECT_THAT(log.arrivals, testing::Each(2));
}

TEST(Output, ABufferInUseCannotBeExchanged) {
  const Bytes file = FiveChannelImage(300, 2);
  // Holding back the last byte stops the decoder inside the frame, with the buffer in use.
  Decoder dec(VORN_DEC_IMAGE_READY, ByteSpan(file).first(file.size() - 1));
  Bytes buffer(300 * 2 * 3);
  Bytes other(buffer.size());
  ASSERT_EQ(dec.Next(), VORN_DEC_NEEDS_IMAGE_BUFFER);
  ASSERT_EQ(dec.SetBuffer(other), VORN_DEC_SUCCESS);
  ASSERT_EQ(dec.SetBuffer(buffer), VORN_DEC_SUCCESS);
  ASSERT_EQ(dec.Next(), VORN_DEC_NEEDS_INPUT);

  // Before decoding went on, a second buffer could still replace the first. Now the same one is
  // accepted again, but a different one would get just part of the picture.
  EXPECT_EQ(dec.SetBuffer(buffer), VORN_DEC_SUCCESS);
  EXPECT_EQ(dec.SetBuffer(other), VORN_DEC_ERROR);
  EXPECT_EQ(VornDecoderSetExtraChannelBuffer(dec, &kRgb8, other.data(), other.size(), 1),
            VORN_DEC_ERROR);
  dec.GiveMore(Bytes{file.back()});
  ASSERT_EQ(dec.Next(), VORN_DEC_IMAGE_READY);
  EXPECT_EQ(buffer, Rgb8Of(Pattern(), 300, 2));
}

TEST(Output, ABufferSizedForAnotherFrameIsNotOverrun) {
  constexpr int kEvents = VORN_DEC_BASIC_INFO | VORN_DEC_PREVIEW_READY | VORN_DEC_IMAGE_READY;
  // Holds 4 by 4 RGB pixels, 48 bytes, while 9 by 9 pixels take 243.
  Bytes small(4 * 4 * 3);
  {
    StreamBuilder stream(4, 4);
    AddPreview(stream, 9, 9);
    stream.AddFrame(PatternFrame(stream));
    Decoder dec(kEvents, stream.bytes());
    ASSERT_EQ(dec.Next(), VORN_DEC_BASIC_INFO);
    // Large enough for the main image, but the larger preview comes first, so Next has to fail
    // rather than write.
    ASSERT_EQ(dec.SetBuffer(small), VORN_DEC_SUCCESS);
    EXPECT_EQ(dec.Next(), VORN_DEC_ERROR);
  }
  StreamBuilder stream(9, 9);
  AddPreview(stream, 4, 4);
  stream.AddFrame(PatternFrame(stream));
  Decoder dec(kEvents, stream.bytes());
  ASSERT_EQ(dec.Next(), VORN_DEC_BASIC_INFO);
  ASSERT_EQ(VornDecoderSetPreviewOutBuffer(dec, &kRgb8, small.data(), small.size()), 0);
  ASSERT_EQ(dec.Next(), VORN_DEC_PREVIEW_READY);
  // This still fits the preview, but what comes next is the main image of 9 by 9 pixels.
  ASSERT_EQ(VornDecoderSetPreviewOutBuffer(dec, &kRgb8, small.data(), small.size()), 0);
  EXPECT_EQ(dec.Next(), VORN_DEC_ERROR);
}

}  // namespace
}  // namespace vorn::test
