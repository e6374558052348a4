// Modular channels from a whole file to pixels, through each way that a frame can route them.

#include <gtest/gtest.h>

#include <cmath>

#include "support/decode_file.h"
#include "support/stream_builder.h"
#include "support/thread_pool.h"
#include "support/tracking_memory.h"
#include "vorn/base/integer_math.h"
#include "vorn/frame/modular_output.h"

namespace vorn::test {
namespace {

// Builds small files with StreamBuilder, decodes them and compares the pixels with the function
// that filled the frame, so no reference images are stored. Pattern stays within 0 to 255, which
// lets HasSamples demand equality from 8-bit output. The later tests measure other things: 24-bit
// samples scaled back to integers, the peak of tracked memory, and the bit patterns that
// IntBitsToFloatRow writes when called without a file.
int32_t Pattern(size_t channel, size_t x, size_t y) {
  return (x * 3 + y * 7 + channel * 50 + x * y % 5) % 256;
}

// The first sample of `pixels` that is not that of the channels from `first_channel` on.
testing::AssertionResult HasSamples(const Pixels& pixels, size_t first_channel,
                                    const SampleFunction& sample) {
  // A missing buffer must fail here, since the loops below could find nothing to compare and
  // report success.
  if (pixels.bytes.empty()) return testing::AssertionFailure() << "no pixels";
  for (size_t c = 0; c < pixels.format.num_channels; ++c) {
    for (size_t y = 0; y < pixels.ysize; ++y) {
      for (size_t x = 0; x < pixels.xsize; ++x) {
        if (pixels.At(x, y, c) == sample(first_channel + c, x, y)) continue;
        return testing::AssertionFailure()
               << pixels.At(x, y, c) << " in channel " << c << " at " << x << ", " << y;
      }
    }
  }
  return testing::AssertionSuccess();
}

// Two passes, of which the first completes the image at 1 / `downsampling` of its resolution.
void SplitIntoPasses(FrameHeader& header, uint32_t downsampling) {
  header.passes.num_passes = 2;
  // Pass 0 is the last that the one listed resolution needs. With a factor of 2, pass 1 brings
  // what the full size still lacks; with a factor of 1, pass 0 already completes the full size.
  header.passes.num_downsample = 1;
  header.passes.downsample[0] = downsampling;
  header.passes.last_pass[0] = 0;
}

TEST(ModularFrame, DecodesExactlyInEveryLayoutOnThreads) {
  const ModularTransform rct = ModularTransform::Rct(0, 13);
  const ModularTransform squeeze = ModularTransform::DefaultSqueeze();
  // Groups are 128 pixels wide, as group_size_shift is 0 below, and LF groups eight times that. So
  // 131 by 130 makes 2 x 2 groups, and 1030 exceeds 1024 and needs a second LF group. A
  // first_pass_downsampling of 0 leaves the passes of the frame as they are.
  const struct {
    const char* name;
    uint32_t xsize, ysize;
    bool gray;
    std::vector<ModularTransform> transforms;
    uint32_t first_pass_downsampling;
  } cases[] = {
      {"one group", 20, 9, false, {rct}, 0},
      {"groups undo the RCT", 131, 130, false, {rct}, 0},
      {"grey", 131, 3, true, {}, 0},
      {"palette", 131, 3, false, {ModularTransform::Palette(1, 1, 256)}, 0},
      {"empty residuals", 1, 300, false, {squeeze}, 0},
      {"squeezed into LF groups and passes", 1030, 40, false, {rct, squeeze}, 2},
      {"all in the last pass", 131, 3, false, {rct}, 2},
      {"all in the first pass", 131, 3, false, {rct}, 1},
  };
  const ThreadPool pool(3);
  for (const auto& c : cases) {
    for (const bool global_tree : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (global_tree ? ", global tree" : ""));
      StreamBuilder stream(c.xsize, c.ysize);
      if (c.gray) stream.headers.metadata.color_encoding.color_space = ColorSpace::kGray;
      stream.headers.metadata.extra_channels.resize(1);
      FrameRecipe frame = stream.ModularFrame();
      frame.header.group_size_shift = 0;
      if (c.first_pass_downsampling != 0) SplitIntoPasses(frame.header, c.first_pass_downsampling);
      frame.sample = Pattern;
      frame.transforms = c.transforms;
      frame.global_tree = global_tree;
      stream.AddFrame(frame);

      const DecodedFile decoded = DecodeFile(
          stream.bytes(), DecodeOptions().Format(0, VORN_SAMPLE_UINT8).Runner(pool.runner()));
      ASSERT_TRUE(decoded.ok());
      EXPECT_TRUE(HasSamples(decoded.frames[0].color, 0, Pattern));
    }
  }
}

// An eighth of this width is more than a group, so the alpha channel travels in the LF groups.
TEST(ModularFrame, KeepsAnExtraChannelThatLfGroupsHold) {
  StreamBuilder stream(2100, 8);
  stream.headers.metadata.extra_channels.resize(1);
  FrameRecipe frame = stream.VarDctFrame();
  frame.header.extra_channel_upsampling = {8};
  // A constant survives the upsampling by 8, so the full-size output can be checked without a
  // model of the filter.
  frame.sample = Always(77);
  stream.AddFrame(frame);

  const DecodedFile decoded =
      DecodeFile(stream.bytes(), DecodeOptions().Format(0, VORN_SAMPLE_UINT8));
  ASSERT_TRUE(decoded.ok());
  EXPECT_TRUE(HasSamples(decoded.frames[0].extra_channels[0], 0, Always(77)));
}

TEST(ModularFrame, KeepsEveryBitOfAnExtraChannelDeeperThanTheImage) {
  constexpr int32_t kMax = (1 << 24) - 1;
  StreamBuilder stream(64, 1);
  stream.headers.metadata.extra_channels.resize(1);
  stream.headers.metadata.extra_channels[0].bit_depth.bits_per_sample = 24;
  FrameRecipe frame = stream.ModularFrame();
  frame.sample = [](size_t channel, size_t x, size_t) {
    // At x = 63 this is 16777215 - 8257473 = 8519742, still above 2^23, so each extra sample needs
    // all 24 bits. The step is odd, so the lowest bit flips from one pixel to the next.
    return channel < 3 ? 0 : kMax - 131071 * static_cast<int32_t>(x);
  };
  stream.AddFrame(frame);

  const DecodedFile decoded = DecodeFile(stream.bytes());
  ASSERT_TRUE(decoded.ok());
  for (size_t x = 0; x < 64; ++x) {
    // Between 0.5 and 1 floats are 2^-24 apart, so rounding costs at most 2^-25, which stays below
    // 0.5 after scaling by kMax. The product is taken in double to avoid a second rounding.
    EXPECT_EQ(std::lround(double{decoded.frames[0].extra_channels[0].At(x, 0)} * kMax),
              frame.sample(3, x, 0));
  }
}

TEST(ModularFrame, NeedsNoFullImageWhenGroupsCanBeRenderedAlone) {
  // The taller image has 65536 pixels more. Three full-size float channels would add 12 bytes for
  // each, 786432 in all, far beyond the bound of 65536 bytes. Each call has its own
  // TrackingMemory, so the two peaks stay apart.
  const auto peak_bytes = [](uint32_t ysize) {
    StreamBuilder stream(256, ysize);
    FrameRecipe frame = stream.ModularFrame();
    frame.header.group_size_shift = 0;
    frame.transforms = {ModularTransform::Rct(0, kRctYCoCg)};
    stream.AddFrame(frame);
    TrackingMemory memory;
    EXPECT_TRUE(DecodeFile(stream.bytes(),
                           DecodeOptions().Format(3, VORN_SAMPLE_UINT8).Memory(memory.manager()))
                    .ok());
    return memory.peak_bytes();
  };
  // Less than a byte for each pixel more.
  EXPECT_LT(peak_bytes(512), peak_bytes(256) + 256 * 256);
}

TEST(IntBitsToFloatRow, MatchesTheDefinitionOfEachFormat) {
  for (const auto& [bits, exponent_bits] : {std::pair(16, 5), {5, 2}, {16, 8}, {24, 7}, {31, 7}}) {
    BitDepth depth;
    depth.floating_point = true;
    depth.bits_per_sample = bits;
    depth.exponent_bits = exponent_bits;
    // For 16 bits with 5 of exponent this gives 10 mantissa bits, a bias of 15 and a largest
    // exponent of 31.
    const int mantissa_bits = bits - exponent_bits - 1;
    const int bias = (1 << (exponent_bits - 1)) - 1;
    const int largest_exponent = (1 << exponent_bits) - 1;
    for (int exponent = 0; exponent <= largest_exponent; ++exponent) {
      for (const int32_t mantissa : {0, 1, 3, (1 << mantissa_bits) - 2}) {
        // Exponent 0 has no implicit leading one and shares the scale of exponent 1. With 5
        // exponent bits in 16, mantissa 1 then gives 2^(1 - 15 - 10) = 2^-24, while exponent 15
        // with mantissa 0 gives 1024 * 2^-10 = 1.
        const double magnitude = std::ldexp(mantissa + (exponent > 0 ? 1 << mantissa_bits : 0),
                                            std::max(exponent, 1) - bias - mantissa_bits);
        const int32_t positive = exponent << mantissa_bits | mantissa;
        const int32_t samples[2] = {positive, positive | 1 << (bits - 1)};
        float floats[2];
        IntBitsToFloatRow(samples, depth, 2, floats);
        // The largest exponent marks infinity, or a NaN whose payload stays on top.
        const uint32_t expected = exponent == largest_exponent
                                      ? 0x7F800000u | static_cast<uint32_t>(mantissa)
                                                          << (23 - mantissa_bits)
                                      : BitCast<uint32_t>(static_cast<float>(magnitude));
        // Bits are compared instead of values, because a NaN is unequal to itself and -0 equals 0.
        ASSERT_EQ(BitCast<uint32_t>(floats[0]), expected) << bits << ": " << positive;
        ASSERT_EQ(BitCast<uint32_t>(floats[1]), expected | 1u << 31) << bits << ": " << positive;
      }
    }
  }
}

}  // namespace
}  // namespace vorn::test
