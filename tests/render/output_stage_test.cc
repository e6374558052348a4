/*
 * Checks how rows of floats become bytes in an application's pixel format, first with the packer
 * alone and then through the output stage. The helpers at the top decode the packed bytes on their
 * own, so results are compared as bits or as sample values. For the stage, a Receiver offers its
 * buffer or its callbacks as the target, Write feeds the input planes through a pipeline holding
 * just that stage, and the Receiver then reads its buffer back into planes. Bytes filled
 * beforehand with a marker value reveal writes where none belong.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "render/test_pipeline.h"
#include "vorn/base/integer_math.h"
#include "vorn/render/pixel_packer.h"
#include "vorn/render/stages/write_output.h"

namespace vorn::test {
namespace {

constexpr VornSampleType kSampleTypes[] = {VORN_SAMPLE_UINT8, VORN_SAMPLE_UINT16,
                                           VORN_SAMPLE_FLOAT16, VORN_SAMPLE_FLOAT32};

size_t BytesOf(VornSampleType type) {
  return type == VORN_SAMPLE_UINT8 ? 1 : type == VORN_SAMPLE_FLOAT32 ? 4 : 2;
}

// For finite halves.
double HalfValue(uint32_t bits) {
  const int exponent = bits >> 10 & 31;
  // An exponent field of 0 marks subnormal halves, which have no hidden 1024 and share the scale
  // of field 1. So 0x3C00 is 1024 * 2^-10 = 1, and 0x0001 is 2^-24.
  const double magnitude =
      std::ldexp((bits & 1023) + (exponent ? 1024 : 0), std::max(exponent, 1) - 25);
  return bits & 0x8000 ? -magnitude : magnitude;
}

uint32_t ReadBits(const uint8_t* bytes, const VornPixelFormat& format) {
  const size_t size = BytesOf(format.data_type);
  uint32_t bits = 0;
  // Bits are gathered from the most significant byte down, so big-endian bytes are taken in order
  // and others from the last to the first. Native order is read as little-endian.
  for (size_t i = 0; i < size; ++i) {
    bits = bits << 8 | bytes[format.endianness == VORN_ENDIAN_BIG ? i : size - 1 - i];
  }
  return bits;
}

double ReadSample(const uint8_t* bytes, const VornPixelFormat& format) {
  const uint32_t bits = ReadBits(bytes, format);
  if (format.data_type == VORN_SAMPLE_FLOAT32) return BitCast<float>(bits);
  if (format.data_type == VORN_SAMPLE_FLOAT16) return HalfValue(bits);
  return bits / (format.data_type == VORN_SAMPLE_UINT8 ? 255.0 : 65535.0);
}

// The bits of one channel.
std::vector<uint32_t> Pack(std::vector<float> samples, VornSampleType type, uint32_t bits = 0,
                           size_t x = 0, size_t y = 0, bool keeps_nan_payloads = false) {
  // The count is taken before three spare samples are added. The packer works in whole vectors, so
  // both the source and the destination get room past the run.
  const size_t count = samples.size();
  samples.resize(count + 3);
  const VornPixelFormat format = {1, type, VORN_ENDIAN_NATIVE, 0};
  std::vector<uint8_t> bytes(count * BytesOf(type) + PixelPacker::kOverrunBytes);
  PixelPacker(format, bits, keeps_nan_payloads).Pack({samples.data()}, count, x, y, bytes.data());
  std::vector<uint32_t> packed(count);
  for (size_t i = 0; i < count; ++i) packed[i] = ReadBits(&bytes[i * BytesOf(type)], format);
  return packed;
}

using Bits = std::vector<uint32_t>;

TEST(PixelPacker, ClampsIntegersAndRoundsTiesToEven) {
  const std::vector<float> extremes = {-1, 0, 1, 2, NAN, INFINITY, -INFINITY};
  EXPECT_EQ(Pack(extremes, VORN_SAMPLE_UINT8, 8), (Bits{0, 0, 255, 255, 0, 255, 0}));
  EXPECT_EQ(Pack(extremes, VORN_SAMPLE_UINT16, 10), (Bits{0, 0, 1023, 1023, 0, 1023, 0}));
  // With one bit 0.5 * 1 is a tie and goes to the even 0; with two bits 0.5 * 3 is 1.5, which goes
  // to 2.
  EXPECT_EQ(Pack({0.5f}, VORN_SAMPLE_UINT16, 1), Bits{0});
  EXPECT_EQ(Pack({0.5f, 0.49f}, VORN_SAMPLE_UINT16, 2), (Bits{2, 1}));
}

// The ordered dither's threshold at (x, y), from 0 to 63: the bits of x ^ y and y, interleaved and
// reversed.
int BayerThreshold(size_t x, size_t y) {
  int threshold = 0;
  // Bit 0 ends up highest, so (0, 0), (1, 0), (1, 1) and (0, 1) give 0, 32, 16 and 48. Three bits
  // are used, so the pattern repeats after 8.
  for (int bit = 0; bit < 3; ++bit)
    threshold = threshold * 4 + ((x ^ y) >> bit & 1) * 2 + (y >> bit & 1);
  return threshold;
}

TEST(PixelPacker, DithersBytesWithTheBayerMatrix) {
  for (size_t y = 0; y < 9; ++y) {
    for (int level = 0; level <= 64; ++level) {
      Bits expected;
      // A sample level / 64 above 100 goes up where level plus threshold reaches 64, so level 16
      // raises 16 of the 64 places. Starting at x = 5 shows that the pattern follows the position
      // in the image and not in the run.
      for (size_t x = 5; x < 18; ++x)
        expected.push_back(level + BayerThreshold(x, y) >= 64 ? 101 : 100);
      const std::vector<float> samples(expected.size(), (100 + level / 64.0f) / 255);
      ASSERT_EQ(Pack(samples, VORN_SAMPLE_UINT8, 8, 5, y), expected) << y << " " << level;
    }
  }
}

// Rows of bytes may be packed several vectors at a time; each pixel must come out as it would
// alone, in its place, and nothing may be written past what the packer allows.
TEST(PixelPacker, InterleavesDitheredBytesOfEveryRunLength) {
  constexpr uint8_t kUnwritten = 0xA5;
  constexpr float kSpecial[] = {NAN, INFINITY, -INFINITY, -0.0f, 1e30f, -1e30f};
  for (uint32_t num_channels = 1; num_channels <= 4; ++num_channels) {
    const VornPixelFormat format = {num_channels, VORN_SAMPLE_UINT8, VORN_ENDIAN_NATIVE, 0};
    const PixelPacker packer(format, 8);
    for (size_t count = 1; count <= 41; ++count) {
      const size_t x = count % 8;
      const size_t y = count / 3;
      std::vector<std::vector<float>> rows(num_channels, std::vector<float>(count + 3));
      PixelPacker::Sources sources{};
      for (size_t c = 0; c < num_channels; ++c) {
        for (size_t i = 0; i < count; ++i) {
          // Values of n below 6 pick a special sample, and those from 6 to 96 give -2/86 to 88/86,
          // a little past both ends of the range, so clamping is exercised too.
          const size_t n = (i * 7 + c * 13 + count) % 97;
          rows[c][i] = n < std::size(kSpecial) ? kSpecial[n] : (n - 8.0f) / 86;
        }
        sources[c] = rows[c].data();
      }
      const size_t bytes = count * num_channels;
      std::vector<uint8_t> packed(bytes + 2 * PixelPacker::kOverrunBytes, kUnwritten);
      packer.Pack(sources, count, x, y, packed.data());
      for (size_t i = 0; i < count; ++i) {
        // The dither stays within 0.4922 of zero and is the same for the channels of a pixel. The
        // extra 0.5 puts it midway between steps, so samples at multiples of 1/64 produce no tie.
        const float dither = (BayerThreshold(x + i, y) + 0.5f) / 64 - 0.5f;
        for (size_t c = 0; c < num_channels; ++c) {
          const float scaled = rows[c][i] * 255.0f;
          const float value = std::clamp(std::nearbyint(scaled + dither), 0.0f, 255.0f);
          ASSERT_EQ(packed[i * num_channels + c], std::isnan(value) ? 0 : value)
              << num_channels << " " << count << " " << i << " " << c;
        }
      }
      const auto past_overrun = packed.begin() + bytes + PixelPacker::kOverrunBytes;
      EXPECT_TRUE(
          std::all_of(past_overrun, packed.end(), [](uint8_t b) { return b == kUnwritten; }))
          << num_channels << " " << count;

      std::vector<uint8_t> exact(bytes + PixelPacker::kOverrunBytes, kUnwritten);
      // PixelsThatFit may allow fewer than count pixels, and packing that many must not write past
      // the bytes of count pixels. That matters at a buffer's end, where the overrun has no room.
      packer.Pack(sources, packer.PixelsThatFit(count), x, y, exact.data());
      EXPECT_TRUE(std::all_of(exact.begin() + bytes, exact.end(),
                              [](uint8_t b) { return b == kUnwritten; }))
          << num_channels << " " << count;
    }
  }
}

TEST(PixelPacker, RoundsEveryHalfToNearestEven) {
  // The largest half is 65504 and the next step would be 65536, so 65520 is the tie that goes to
  // infinity, while 65519 still comes back to 65504.
  std::vector<float> samples = {65519, 65520, 1e30f, -INFINITY, -0.0f, -1.5f, 1e-30f};
  Bits expected = {0x7BFF, 0x7C00, 0x7C00, 0xFC00, 0x8000, 0xBE00, 0};
  for (uint32_t half = 0; half < 0x7BFF; ++half) {
    // A float holds the midpoint of two neighbouring halves exactly. The floats just below and
    // above it must go to the lower and upper half, and the midpoint to the even one: for half = 3
    // the results are 3, 4 and 4.
    const float tie = (HalfValue(half) + HalfValue(half + 1)) / 2;
    samples.insert(samples.end(), {std::nextafter(tie, 0.0f), tie, std::nextafter(tie, INFINITY)});
    expected.insert(expected.end(), {half, half + half % 2, half + 1});
  }
  EXPECT_EQ(Pack(samples, VORN_SAMPLE_FLOAT16), expected);
  EXPECT_GT(Pack({NAN}, VORN_SAMPLE_FLOAT16)[0] & 0x7FFF, 0x7C00u);
}

TEST(PixelPacker, KeepsTheTopOfNanPayloadsInHalvesOnlyWhenAsked) {
  // A kept payload is the top ten of the 23 fraction bits: 0xFF802000 becomes 0xFC01 with the
  // quiet bit still clear. When those ten are zero, as for 0x7F800001, the result has to be
  // 0x7E00, because 0x7C00 would mean infinity.
  const struct {
    uint32_t single;
    uint32_t kept, quiet;
  } kCases[] = {
      {0x7FC02000, 0x7E01, 0x7E00}, {0xFF802000, 0xFC01, 0xFE00}, {0x7FFFE000, 0x7FFF, 0x7E00},
      {0x7F800001, 0x7E00, 0x7E00}, {0x7F800000, 0x7C00, 0x7C00}, {0x47C00000, 0x7C00, 0x7C00},
  };
  for (const auto& c : kCases) {
    const float sample = BitCast<float>(c.single);
    EXPECT_EQ(Pack({sample}, VORN_SAMPLE_FLOAT16, 16, 0, 0, true), Bits{c.kept}) << c.single;
    EXPECT_EQ(Pack({sample}, VORN_SAMPLE_FLOAT16, 16, 0, 0, false), Bits{c.quiet}) << c.single;
  }
}

// An application's buffer of exactly the size needed, filled directly or by callbacks.
class Receiver {
 public:
  // The initialisers use one another, so pixel_size_, stride_ and bytes_ must stay declared in
  // that order. The last row has no padding: 21 by 9 pixels of three bytes have a stride of 66 and
  // take 591 bytes.
  Receiver(const VornPixelFormat& format, int xsize, int ysize)
      : format_(format),
        xsize_(xsize),
        ysize_(ysize),
        pixel_size_(format.num_channels * BytesOf(format.data_type)),
        stride_(xsize * pixel_size_ + kPadding),
        bytes_(stride_ * ysize - kPadding, kUnwritten) {}

  ImageOutputTarget Target(bool use_callbacks) {
    const uint32_t bits = 8 * BytesOf(format_.data_type);
    if (use_callbacks) return {format_, bits, {Init, Run, Destroy, this}};
    return {format_, bits, {}, bytes_.data(), bytes_.size(), stride_};
  }

  DoublePlanes Samples() const {
    DoublePlanes planes;
    for (size_t c = 0; c < format_.num_channels; ++c) {
      planes.emplace_back(xsize_, ysize_, [&](int x, int y) {
        return ReadSample(&bytes_[y * stride_ + x * pixel_size_ + c * BytesOf(format_.data_type)],
                          format_);
      });
    }
    return planes;
  }

  // Whether the bytes between the rows are as they were.
  bool KeepsPadding() const {
    for (size_t y = 0; y + 1 < ysize_; ++y) {
      const auto row_end = bytes_.begin() + y * stride_ + xsize_ * pixel_size_;
      if (std::any_of(row_end, row_end + kPadding, [](uint8_t b) { return b != kUnwritten; })) {
        return false;
      }
    }
    return true;
  }

  std::string calls;
  size_t num_pixels = 0;
  bool refuse = false;

 private:
  static constexpr size_t kPadding = 3;
  static constexpr uint8_t kUnwritten = 0xA5;

  // The result becomes the opaque pointer for Run and Destroy, so handing back the argument leads
  // them to this receiver. A refusal is logged too, before null is returned.
  static void* Init(void* opaque, size_t num_threads, size_t max_run) {
    auto& self = *static_cast<Receiver*>(opaque);
    self.calls += "init" + std::to_string(num_threads) + " ";
    self.max_run_ = max_run;
    return self.refuse ? nullptr : opaque;
  }

  static void Run(void* opaque, size_t /*thread*/, size_t x, size_t y, size_t count,
                  const void* pixels) {
    auto& self = *static_cast<Receiver*>(opaque);
    // The check comes before the copy, so a run that is too long or outside the image fails the
    // test without being written.
    ASSERT_TRUE(count <= self.max_run_ && x + count <= self.xsize_ && y < self.ysize_);
    std::memcpy(&self.bytes_[y * self.stride_ + x * self.pixel_size_], pixels,
                count * self.pixel_size_);
    self.num_pixels += count;
  }

  static void Destroy(void* opaque) { static_cast<Receiver*>(opaque)->calls += "destroy "; }

  VornPixelFormat format_;
  size_t xsize_;
  size_t ysize_;
  size_t pixel_size_;
  size_t stride_;
  size_t max_run_ = 0;
  std::vector<uint8_t> bytes_;
};

std::unique_ptr<StagePipeline> BuildWriter(const FrameSizes& sizes, const ImageOutput& output,
                                           size_t num_channels, std::optional<size_t> alpha) {
  // Only this form has segments as long as the frame.
  StagePipelineBuilder builder(DefaultMemoryManager(), num_channels, /*whole_frame=*/true);
  EXPECT_OK(builder.AppendStage(MakeStageWriteOutput(DefaultMemoryManager(), output, alpha)));
  return Must(builder.Build(sizes));
}

void Write(const DoublePlanes& input, const ImageOutput& output, std::optional<size_t> alpha) {
  const FrameSizes sizes = SizesOf(input[0].xsize, input[0].ysize);
  EXPECT_OK(FeedAllGroups(*BuildWriter(sizes, output, input.size(), alpha), sizes, input));
}

TEST(OutputStage, WritesEveryFormat) {
  // Planes 0 to 2 are colour, 3 goes to the extra output and 4 is alpha, which the stage is given
  // as 1 because it counts from plane 3.
  const DoublePlanes in = RandomBytePlanes(5, 21, 9);
  const DoublePlane opaque(21, 9, [](int, int) { return 1; });
  for (const VornSampleType type : kSampleTypes) {
    for (const VornEndianness order : {VORN_ENDIAN_NATIVE, VORN_ENDIAN_LITTLE, VORN_ENDIAN_BIG}) {
      for (const bool has_alpha : {false, true}) {
        const DoublePlane& alpha = has_alpha ? in[4] : opaque;
        for (const DoublePlanes& expected : {DoublePlanes{in[0]},
                                             {in[0], alpha},
                                             {in[0], in[1], in[2]},
                                             {in[0], in[1], in[2], alpha}}) {
          Receiver main({uint32_t(expected.size()), type, order, 0}, 21, 9);
          Receiver extra({1, VORN_SAMPLE_UINT16, order, 0}, 21, 9);
          Write(in, {main.Target(false), {extra.Target(false)}, 21, 9},
                has_alpha ? std::optional<size_t>(1) : std::nullopt);
          // Between 0.5 and 1 halves are 2^-11 apart, so rounding can be off by 2^-12, about
          // 2.44e-4.
          EXPECT_TRUE(
              AreNear(main.Samples(), expected, type == VORN_SAMPLE_FLOAT16 ? 2.5e-4 : 1e-7))
              << type << " " << order << " " << expected.size();
          EXPECT_TRUE(AreNear(extra.Samples(), {in[3]}, 1e-7));
        }
      }
    }
  }
}

// Pixels are packed in whole vectors, which must not spill into the bytes after a row.
TEST(OutputStage, WritesNoByteBetweenTheRowsOfABuffer) {
  for (const int xsize : {1, 2, 5, 6, 21, 1030}) {
    const DoublePlanes in = RandomBytePlanes(4, xsize, 3);
    for (const VornSampleType type : kSampleTypes) {
      for (const uint32_t num_channels : {1u, 2u, 3u, 4u}) {
        Receiver main({num_channels, type, VORN_ENDIAN_NATIVE, 0}, xsize, 3);
        Write(in, {main.Target(false), {}, static_cast<size_t>(xsize), 3}, {});
        EXPECT_TRUE(main.KeepsPadding()) << xsize << ' ' << type << ' ' << num_channels;
      }
    }
  }
}

// As Exif defines it: by the sides of the display on which row 0 and column 0 lie.
DoublePlane Orient(const DoublePlane& in, uint32_t orientation) {
  const bool transposed = orientation > 4;
  const int right = (transposed ? in.ysize : in.xsize) - 1;
  const int bottom = (transposed ? in.xsize : in.ysize) - 1;
  return DoublePlane(right + 1, bottom + 1, [&](int x, int y) {
    const int from_top = y, from_left = x, from_right = right - x, from_bottom = bottom - y;
    // Entry orientation - 1 gives the row and column to read in the input. For 6, the output's top
    // right corner has from_right and from_top both 0 and shows the input's first sample, which is
    // a quarter turn clockwise.
    const std::pair<int, int> row_and_column[] = {
        {from_top, from_left},     {from_top, from_right},  {from_bottom, from_right},
        {from_bottom, from_left},  {from_left, from_top},   {from_right, from_top},
        {from_right, from_bottom}, {from_left, from_bottom}};
    const auto [row, column] = row_and_column[orientation - 1];
    return in(column, row);
  });
}

TEST(OutputStage, OrientsLongRowsForBuffersAndCallbacks) {
  // The frame is larger than the output.
  const DoublePlanes frame = RandomBytePlanes(4, 1035, 4);
  for (uint32_t orientation = 1; orientation <= 8; ++orientation) {
    DoublePlanes expected;
    // A plane serves as the function that fills the smaller one, which cuts the frame to its first
    // 1030 columns and 3 rows before turning it.
    for (const DoublePlane& channel : frame)
      expected.push_back(Orient(DoublePlane(1030, 3, channel), orientation));
    for (const bool use_callbacks : {false, true}) {
      Receiver main({3, VORN_SAMPLE_UINT8, VORN_ENDIAN_NATIVE, 0}, expected[0].xsize,
                    expected[0].ysize);
      Receiver extra({1, VORN_SAMPLE_FLOAT32, VORN_ENDIAN_BIG, 0}, expected[0].xsize,
                     expected[0].ysize);
      Write(frame, {main.Target(use_callbacks), {extra.Target(false)}, 1030, 3, orientation}, {});
      DoublePlanes actual = main.Samples();
      actual.push_back(extra.Samples()[0]);
      EXPECT_TRUE(AreNear(actual, expected, 1e-7)) << orientation;
      // Together with matching samples, a count of 1030 * 3 shows that the callbacks got no pixel
      // twice. With a buffer they are not called.
      EXPECT_EQ(main.num_pixels, use_callbacks ? 1030u * 3 : 0);
    }
  }
}

TEST(OutputStage, UnpremultipliesOnlyWhenAlphaIsWritten) {
  DoublePlanes in = RandomPlanes(4, 7, 2, 0.25f, 1);
  in[3].At(0, 0) = 0;
  // With an alpha of 0 the divisor is held at 2^-26, so a colour of 2^-27 comes out as the 0.5
  // expected below instead of infinity.
  for (size_t c = 0; c < 3; ++c) in[c].At(0, 0) = std::ldexp(1.0, -27);
  DoublePlanes straight = in;
  for (size_t c = 0; c < 3; ++c) {
    straight[c] = DoublePlane(
        7, 2, [&](int x, int y) { return x + y == 0 ? 0.5 : in[c](x, y) / in[3](x, y); });
  }
  // The first two formats write alpha, so their colours are divided by it; the third has no place
  // for alpha and keeps its colours as they are.
  for (DoublePlanes expected : {straight, {straight[0], straight[3]}, {in[0], in[1], in[2]}}) {
    Receiver main({uint32_t(expected.size()), VORN_SAMPLE_FLOAT32, VORN_ENDIAN_NATIVE, 0}, 7, 2);
    Write(in, {main.Target(false), {}, 7, 2, /*orientation=*/2, /*unpremultiply_alpha=*/true}, 0);
    for (DoublePlane& channel : expected) channel = Orient(channel, 2);
    EXPECT_TRUE(AreNear(main.Samples(), expected, 1e-6)) << expected.size();
  }
}

TEST(OutputStage, CallsInitAgainOnlyForMoreWorkersAndDestroysEachResult) {
  for (const bool refuse : {false, true}) {
    Receiver main({3, VORN_SAMPLE_UINT8, VORN_ENDIAN_NATIVE, 0}, 1, 1);
    auto pipeline = BuildWriter(SizesOf(1, 1), {main.Target(true), {}, 1, 1}, 3, {});
    // Two workers are enough for the second and third request, so just the first reaches Init.
    // Asking for 3 then destroys the old result before Init is called again.
    for (const size_t count : {2, 2, 1}) EXPECT_OK(pipeline->ConfigureThreads(count, false));
    main.refuse = refuse;
    EXPECT_EQ(pipeline->ConfigureThreads(3, false).ok(), !refuse);
    EXPECT_EQ(PipelineGroupInput(*pipeline, 0, 0).Submit().ok(), !refuse);
    // Dropping the pipeline is what destroys the last result, so it comes before the log is read.
    // A null result gets no destroy.
    pipeline.reset();
    EXPECT_EQ(main.calls, refuse ? "init2 destroy init3 " : "init2 destroy init3 destroy ");
  }
}

}  // namespace
}  // namespace vorn::test
