// Lossy frames from end to end, through the public interface.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "support/color_formulas.h"
#include "support/decode_file.h"
#include "support/encode_image.h"
#include "support/expect_status.h"
#include "support/thread_pool.h"
#include "support/tracking_memory.h"
#include "vorn/analysis/perceptual_metric.h"
#include "vorn/base/integer_math.h"
#include "vorn/encoder/frame_settings.h"
#include "vorn/frame/features/splines.h"

namespace vorn::test {
namespace {

using Options = std::vector<std::pair<VornOptionId, int64_t>>;

EncodeSettings Lossy(int effort, float distance, Options options = {}) {
  EncodeSettings settings;
  settings.effort = effort;
  settings.distance = distance;
  settings.options = std::move(options);
  return settings;
}

template <typename Sample>
Picture Draw(size_t xsize, size_t ysize, uint32_t channels, VornSampleType type, Sample sample) {
  Picture picture(xsize, ysize, channels, type);
  for (size_t i = 0; i < xsize * ysize * channels; ++i) {
    // Samples are interleaved, with the channel changing fastest. With 3 channels and a width of
    // 48, i = 151 is channel 1 of x = 2, y = 1. Functions that draw random numbers rely on being
    // called once per sample in this order.
    const size_t c = i % channels, x = i / channels % xsize, y = i / channels / xsize;
    picture.Set(x, y, c, sample(x, y, c));
  }
  return picture;
}

// Lines of six different 7x9 glyphs, at places that have nothing to do with the block grid.
Picture MakePage(size_t xsize, size_t ysize, uint32_t channels, uint32_t paper = 240,
                 uint32_t ink = 20, VornSampleType type = VORN_SAMPLE_UINT8) {
  return Draw(xsize, ysize, channels, type, [&](size_t x, size_t y, size_t) {
    // A cell has 11x14 pixels, of which the glyph takes 7x9. The rest is spacing, and the first 14
    // rows are a blank margin.
    const size_t column = x % 11, row = y % 14;
    if (y < 14 || column >= 7 || row >= 9) return paper;
    // The inner generator is seeded by the cell and picks one of six numbers. The outer one turns
    // that number into 64 bits, so cells with the same number show the same glyph.
    const uint64_t shape = Random(Random(x / 11 + y / 14 * 100).Below(6)).Bits();
    // The left column and rows 0, 4 and 8 are always inked, which ties each glyph together. The
    // other pixels take bit row * 7 + column, at most 62, so the 64 bits suffice.
    const bool is_inked = column == 0 || row % 4 == 0 || (shape >> (row * 7 + column) & 1);
    return is_inked ? ink : paper;
  });
}

Bytes Encoded(const Picture& picture, const EncodeSettings& settings) {
  EncodeResult result = EncodeImage(picture, settings);
  EXPECT_TRUE(result.ok());
  return std::move(result.bytes);
}

// Takes the last frame. A failure gives empty pixels, which `Psnr` turns into 0.
Pixels Decoded(const Bytes& file, VornSampleType type = VORN_SAMPLE_UINT8) {
  DecodedFile decoded = DecodeFile(file, DecodeOptions().Format(0, type));
  EXPECT_TRUE(decoded.ok());
  return decoded.ok() ? std::move(decoded.frames.back().color) : Pixels();
}

// Of 8-bit pictures.
double Psnr(const Picture& original, const Pixels& decoded) {
  // Pictures of different sizes count as entirely wrong, so that a failed decode misses every
  // lower bound. The mean below runs over all channels, alpha included.
  if (decoded.bytes.size() != original.bytes.size()) return 0;
  double sum = 0;
  for (size_t i = 0; i < original.bytes.size(); ++i) {
    sum += std::pow(original.bytes[i] - decoded.bytes[i], 2);
  }
  return 10 * std::log10(255.0 * 255 * original.bytes.size() / sum);
}

// Owns the statistics of an encoder run. The object has to outlive the encoding that is given its
// pointer.
class Stats {
 public:
  VornEncoderStats* get() const { return stats_.get(); }
  size_t operator[](VornEncoderStatsKey key) const { return VornEncoderStatsGet(get(), key); }
  // Read straight from the record rather than through a key of the public interface.
  uint64_t metric_iterations() const { return stats_->record.metric_iterations; }

 private:
  std::unique_ptr<VornEncoderStats, void (*)(VornEncoderStats*)> stats_{VornEncoderStatsCreate(),
                                                                        VornEncoderStatsDestroy};
};

// One run of the thread test: the picture to draw, the settings, and the lowest PSNR that is
// accepted. Most cases leave the trailing fields at their defaults.
struct LossyCase {
  const char* name;
  double min_psnr;
  EncodeSettings settings;
  size_t xsize = 77;
  size_t ysize = 45;
  uint32_t channels = 3;
  bool is_page = false;

  // The printed name becomes part of the test's name, so it may contain only letters and digits.
  friend void PrintTo(const LossyCase& c, std::ostream* out) { *out << c.name; }
};

// The size goes into the header and must be that of the picture encoded. The defaults are those of
// `LossyCase`.
EncodeSettings WithOriginalProfile(EncodeSettings settings, size_t xsize = 77, size_t ysize = 45) {
  settings.info = BasicInfoOf(Picture(xsize, ysize, 3), /*xyb=*/false);
  return settings;
}

EncodeSettings InWideGamutPq(EncodeSettings settings) {
  // Starting from sRGB fills in every field, of which two are then replaced. The samples stay as
  // they are and are merely read as wide-gamut PQ.
  VornColorEncodingSetToSRGB(&settings.color.emplace(), VORN_FALSE);
  settings.color->primaries = VORN_PRIMARIES_2100;
  settings.color->transfer_function = VORN_TRANSFER_FUNCTION_PQ;
  return settings;
}

std::vector<LossyCase> LossyCases() {
  constexpr auto kLfLevels = VORN_OPTION_LF_FRAME_LEVELS;
  constexpr auto kResampling = VORN_OPTION_RESAMPLING_FACTOR;
  constexpr auto kByFrequency = VORN_OPTION_AC_PASSES_BY_FREQUENCY;
  // The number after the name is the PSNR bound in dB. Widths and heights such as 261, 267 and 270
  // lie just beyond a group of 256 pixels, and 2061 just beyond 2048.
  return {
      {"Effort1", 41, Lossy(1, 1)},
      {"Effort3TwoGroups", 40, Lossy(3, 1), 261, 19},
      {"Effort4", 41, Lossy(4, 1)},
      {"Effort5", 42, Lossy(5, 1)},
      {"Effort6", 42, Lossy(6, 1)},
      {"Effort7TwoGroups", 42, Lossy(7, 1), 21, 267},
      {"Effort8", 42, Lossy(8, 1)},
      {"Effort9", 39, Lossy(9, 2)},
      {"Effort10", 35, Lossy(10, 5)},
      {"OnePixel", 52, Lossy(8, 1), 1, 1},
      {"ShortestDistance", 56, Lossy(7, 0)},
      {"LongestDistance", 28, Lossy(8, 25)},
      {"GreyWithAlpha", 46, Lossy(8, 1), 77, 45, 2},
      {"WideGamutPq", 40, InWideGamutPq(Lossy(8, 1))},
      {"OriginalProfile", 44, WithOriginalProfile(Lossy(7, 1))},
      {"Untuned", 38, WithOriginalProfile(Lossy(7, 1, {{VORN_OPTION_NO_PERCEPTUAL_TUNING, 1}}))},
      {"FastestDecoding", 42, Lossy(7, 1, {{VORN_OPTION_DECODE_SPEED, 4}})},
      {"Unsmoothed", 42,
       Lossy(7, 1, {{VORN_OPTION_GABOR_SMOOTHING, 0}, {VORN_OPTION_EPF_ITERATIONS, 3}})},
      {"PassesByFrequency", 42, Lossy(7, 1, {{kByFrequency, 1}})},
      {"PassesByPrecision", 42, Lossy(8, 1, {{VORN_OPTION_AC_PASSES_BY_PRECISION, 1}})},
      {"OneLfFrame", 43, Lossy(8, 1, {{kLfLevels, 1}}), 77, 45, 4},
      {"TwoLfFrames", 41, Lossy(5, 1, {{kLfLevels, 2}}), 141, 70},
      {"TwoGreyLfFrames", 42, Lossy(3, 1, {{kLfLevels, 2}}), 77, 45, 1},
      {"LfFramesAndACentre", 40,
       Lossy(3, 1, {{kLfLevels, 2}, {kByFrequency, 1}, {VORN_OPTION_GROUP_ORDER_CENTER_X, 260}}),
       270, 20},
      {"HalvedSimply", 32, Lossy(6, 1, {{kResampling, 2}})},
      {"HalvedWithRefinement", 32, Lossy(7, 1, {{kResampling, 2}})},
      {"Quartered", 24, Lossy(8, 17, {{kResampling, 4}}), 77, 45, 4},
      {"Eighth", 26, Lossy(3, 1, {{kResampling, 8}})},
      {"Modular", 41, Lossy(5, 1, {{VORN_OPTION_MODULAR_MODE, 1}})},
      {"Page", 45, Lossy(8, 2), 99, 56, 3, true},
      {"PageWithAlpha", 51, Lossy(7, 1), 99, 56, 4, true},
      {"ModularPage", 55, Lossy(5, 1, {{VORN_OPTION_MODULAR_MODE, 1}}), 99, 56, 1, true},
      {"ChunkedRegions", 41, Lossy(6, 1), 2061, 9},
  };
}

using LossyThreadTest = testing::TestWithParam<LossyCase>;

TEST_P(LossyThreadTest, StaysCloseAndDependsOnNothingButItsInput) {
  const LossyCase& c = GetParam();
  const Picture picture =
      c.is_page ? MakePage(c.xsize, c.ysize, c.channels) : MakePhoto(c.xsize, c.ysize, c.channels);
  TrackingMemory memory;
  EncodeSettings settings = c.settings;
  // The PSNR counts colour under transparent pixels as well, so the encoder must not be free to
  // change it.
  settings.options.emplace_back(VORN_OPTION_KEEP_INVISIBLE_COLOR, 1);
  settings.memory = memory.manager();
  const Bytes file = Encoded(picture, settings);
  EXPECT_GE(Psnr(picture, Decoded(file)), c.min_psnr);

  const ThreadPool pool(4);
  settings.runner = pool.runner();
  // Fresh memory now has another content than in the first run. A result that depended on
  // uninitialised bytes would give a different file.
  memory.SetFill(0x3C);
  // The second run differs in threads and memory content only. Comparing inside EXPECT_TRUE keeps
  // two whole files out of the failure message.
  EXPECT_TRUE(Encoded(picture, settings) == file);
}

INSTANTIATE_TEST_SUITE_P(Cases, LossyThreadTest, testing::ValuesIn(LossyCases()),
                         testing::PrintToStringParamName());

TEST(Lossy, SizeFallsAndErrorGrowsWithDistance) {
  const Picture picture = MakePhoto(96, 64, 3);
  for (const int effort : {3, 6}) {
    size_t last_size = SIZE_MAX;
    double last_psnr = INFINITY;
    for (const float distance : {0.1f, 0.5f, 2.0f, 6.0f, 15.0f}) {
      const Bytes file = Encoded(picture, Lossy(effort, distance));
      const double psnr = Psnr(picture, Decoded(file));
      // The exchange compares with the previous distance and stores the new value in one go. The
      // starting values let the first round pass.
      EXPECT_LT(file.size(), std::exchange(last_size, file.size())) << distance;
      EXPECT_LT(psnr, std::exchange(last_psnr, psnr)) << distance;
    }
  }
}

TEST(Lossy, KeepsFlatSaturatedColours) {
  // Eight bars of 32 pixels run through all combinations of high and low channels. Bar 5, binary
  // 101, has 230 in channels 0 and 2 and 60 in channel 1.
  const auto color = [](size_t x, size_t, size_t c) { return (x / 32 >> c & 1) ? 230u : 60u; };
  const Picture bars = Draw(256, 16, 3, VORN_SAMPLE_UINT8, color);
  for (const EncodeSettings& settings :
       {Lossy(3, 1), Lossy(7, 1), Lossy(5, 1, {{VORN_OPTION_LF_FRAME_LEVELS, 2}})}) {
    const Pixels decoded = Decoded(Encoded(bars, settings));
    for (size_t i = 0; i < 8 * 3; ++i) {
      // Looks at the middle of each bar, 16 pixels from its edges, so that ringing at the edges
      // does not count.
      EXPECT_NEAR(decoded.At(i / 3 * 32 + 16, 8, i % 3), color(i / 3 * 32, 0, i % 3), 4) << i;
    }
  }
}

TEST(Lossy, SmallModularFramesKeepTheirColour) {
  constexpr uint32_t kColor[] = {200, 140, 70};
  // The sizes lie on both sides of one 8x8 block: a single pixel, exactly one block, one pixel
  // more, and several whole blocks.
  for (const size_t size : {1, 8, 9, 32}) {
    const Picture flat =
        Draw(size, size, 3, VORN_SAMPLE_UINT8, [&](size_t, size_t, size_t c) { return kColor[c]; });
    const Pixels decoded = Decoded(Encoded(flat, Lossy(3, 1, {{VORN_OPTION_MODULAR_MODE, 1}})));
    EXPECT_GT(Psnr(flat, decoded), 40) << size;
  }
}

// The filter does not change the coefficients, and no single sharpness meets both bounds.
TEST(Lossy, FiltersEdgesButNotGrain) {
  Random random(1);
  const auto gain_of_filter = [](const Picture& picture) {
    const auto psnr = [&](int64_t iterations) {
      const EncodeSettings settings = Lossy(6, 3, {{VORN_OPTION_EPF_ITERATIONS, iterations}});
      return Psnr(picture, Decoded(Encoded(picture, settings)));
    };
    // Positive if two iterations of the filter bring the picture closer to the original than none.
    // Both encodings see the same picture, because it is drawn before the call.
    return psnr(2) - psnr(0);
  };
  // The centre and radius do not fit the 8x8 grid, so the edge crosses blocks in many ways.
  const auto disc = [](size_t x, size_t y, size_t) {
    return std::hypot(x - 23.0, y - 25.0) < 17 ? 170u : 90u;
  };
  const auto grain = [&](size_t, size_t, size_t) { return 110 + random.Below(40); };
  // The disc has to gain at least 2.2 dB, while the grain may lose no more than 0.05 dB.
  EXPECT_GT(gain_of_filter(Draw(48, 48, 1, VORN_SAMPLE_UINT8, disc)), 2.2);
  EXPECT_GT(gain_of_filter(Draw(48, 48, 1, VORN_SAMPLE_UINT8, grain)), -0.05);
}

// Encoder and decoder must agree on every channel's scale, which only XYB headers can carry.
TEST(Lossy, OriginalProfileKeepsTheAmplitudeOfEachChannel) {
  // The channels differ in phase and vertical frequency, so a mix-up between them would lower the
  // correlation as well.
  const auto wave = [](size_t x, size_t y, size_t c) {
    return std::sin(0.4 * x + 0.2 * c * y + c);
  };
  const Picture picture = Draw(40, 24, 3, VORN_SAMPLE_UINT8, [&](size_t x, size_t y, size_t c) {
    // Values stay between 28 and 228, so nothing is clipped. The extra half turns truncation into
    // rounding.
    return static_cast<uint32_t>(128.5 + 100 * wave(x, y, c));
  });
  for (const float distance : {1.0f, 10.0f}) {
    const Pixels decoded =
        Decoded(Encoded(picture, WithOriginalProfile(Lossy(3, distance), 40, 24)));
    for (size_t c = 0; c < 3; ++c) {
      double correlation = 0, energy = 0;
      for (size_t i = 0; i < 40 * 24; ++i) {
        correlation += (decoded.At(i % 40, i / 40, c) - 128) * wave(i % 40, i / 40, c);
        energy += 100 * std::pow(wave(i % 40, i / 40, c), 2);
      }
      // The quotient is the factor by which the wave's amplitude has changed, fitted by least
      // squares, with 1 for no change. The tolerance is 0.06 at distance 1 and 0.15 at distance
      // 10.
      EXPECT_NEAR(correlation / energy, 1, 0.05 + 0.01 * distance) << distance << " " << c;
    }
  }
}

TEST(Lossy, RefinementComparesAsOftenAsItsEffortSays) {
  const Picture picture = MakePhoto(24, 16, 3);
  const Options halved = {{VORN_OPTION_RESAMPLING_FACTOR, 2}};
  // The count does not simply grow with effort: 10 compares as often as 8. At half resolution,
  // refinement is still off at distance 8 and on at distance 9.
  for (auto [settings, comparisons] : {std::pair(Lossy(7, 1), 0u),
                                       {Lossy(8, 1), 3u},
                                       {Lossy(9, 1), 5u},
                                       {Lossy(10, 1), 3u},
                                       {Lossy(8, 8, halved), 0u},
                                       {Lossy(8, 9, halved), 3u}}) {
    const Stats stats;
    settings.stats = stats.get();
    Encoded(picture, settings);
    EXPECT_EQ(stats.metric_iterations(), comparisons) << settings.effort;
  }
}

// Of 8-bit sRGB.
FloatImage Linear(const Bytes& samples, size_t xsize, size_t ysize) {
  FloatImage image = Must(FloatImage::Create(DefaultMemoryManager(), xsize, ysize));
  for (size_t i = 0; i < samples.size(); ++i) {
    // Turns interleaved samples into planes: sample i belongs to channel i % 3 of pixel i / 3.
    image.Row(i % 3, i / 3 / xsize)[i / 3 % xsize] =
        static_cast<float>(SrgbDecode(samples[i] / 255.0));
  }
  return image;
}

TEST(Lossy, RefinementBringsTheWorstSpotToTheDistanceAskedFor) {
  constexpr size_t kSize = 48;
  constexpr float kDistance = 2;
  Random random(1);
  const Picture picture = Draw(kSize, kSize, 3, VORN_SAMPLE_UINT8, [&](size_t x, size_t, size_t) {
    // The left half has strong noise from 100 to 219, the right half only from 100 to 103. Such
    // unequal halves make it hard to meet the distance everywhere with one uniform step.
    return 100 + random.Below(x < kSize / 2 ? 120 : 4);
  });
  MetricReference reference = Must(BuildMetricReference(Linear(picture.bytes, kSize, kSize), {}));
  const auto miss = [&](int effort) {
    const Pixels decoded = Decoded(Encoded(picture, Lossy(effort, kDistance)));
    FloatPlane diffmap = Must(FloatPlane::Create(DefaultMemoryManager(), kSize, kSize));
    EXPECT_OK(reference.ComputeDiffmap(Linear(decoded.bytes, kSize, kSize), &diffmap));
    // The relative miss of the worst spot: a maximum of 2.5 for a distance of 2 gives 0.25. Too
    // good counts as much as too bad.
    return std::abs(PlaneMaximum(diffmap) / kDistance - 1);
  };
  // Effort 9 refines and effort 7 does not, as the counts of comparisons above show.
  EXPECT_LT(miss(9), miss(7) / 2);
}

TEST(Lossy, InputThatCameDownsampledIsNotRefined) {
  // At half resolution and a distance of 10, effort 8 would normally refine. Here the encoder has
  // no full-size original to compare with.
  EncodeSettings settings =
      Lossy(8, 10, {{VORN_OPTION_RESAMPLING_FACTOR, 2}, {VORN_OPTION_INPUT_PRE_DOWNSAMPLED, 1}});
  // The header announces 48x32 while the picture handed over has 24x16, and the decoder must give
  // the announced size.
  settings.info = BasicInfoOf(Picture(48, 32, 3), /*xyb=*/true);
  EXPECT_EQ(Decoded(Encoded(MakePhoto(24, 16, 3), settings)).xsize, 48u);
}

TEST(Lossy, SamplesThatAreNotFiniteDoNoHarm) {
  const Options all_searches = {{VORN_OPTION_NOISE_SYNTHESIS, 1},
                                {VORN_OPTION_DOT_DETECTION, 1},
                                {VORN_OPTION_PATCH_DICTIONARY, 1}};
  for (const float bad : {NAN, INFINITY, -INFINITY, 3e38f, 1e12f}) {
    Picture picture = MakePhoto(35, 20, 3, VORN_SAMPLE_FLOAT32);
    // Places four bad samples in row 9, at x = 5, 12, 19 and 26, in channels 0, 1, 2 and 0 again.
    // The bits are set directly, so that NaN and infinity arrive unchanged.
    for (size_t i = 0; i < 4; ++i) picture.Set(5 + 7 * i, 9, i % 3, BitCast<uint32_t>(bad));
    EncodeSettings original_profile = Lossy(8, 1, all_searches);
    original_profile.info = BasicInfoOf(picture, /*xyb=*/false);
    for (const EncodeSettings& settings :
         {Lossy(3, 1), Lossy(8, 1, all_searches), original_profile, Lossy(7, 20),
          Lossy(5, 1, {{VORN_OPTION_LF_FRAME_LEVELS, 2}})}) {
      const EncodeResult result = EncodeImage(picture, settings);
      // The encoder may refuse such a picture, but a file that it does produce must decode.
      EXPECT_TRUE(!result.ok() || DecodeFile(result.bytes).ok()) << bad << " " << settings.effort;
    }
  }
}

TEST(Lossy, EveryFailedAllocationIsReported) {
  const Picture page = MakePage(33, 28, 3);
  EncodeSettings settings = Lossy(8, 1, {{VORN_OPTION_LF_FRAME_LEVELS, 1}});
  const Bytes expected = Encoded(page, settings);
  // A spread of the calls, since there are thousands.
  for (size_t call = 0;; call += 1 + call / 8) {
    TrackingMemory memory;
    memory.FailCall(call);
    settings.memory = memory.manager();
    const EncodeResult result = EncodeImage(page, settings);
    EXPECT_EQ(memory.live_blocks(), 0u);
    // A success after a refusal is allowed, for an allocation that the encoder can do without, but
    // only with exactly the usual file.
    EXPECT_TRUE(!result.ok() || result.bytes == expected) << call;
    if (memory.refusals() == 0) break;
  }
}

TEST(Patches, ShrinkAPageOfText) {
  const Picture page = MakePage(176, 84, 3);
  const Bytes with = Encoded(page, Lossy(7, 1));
  const Bytes without = Encoded(page, Lossy(7, 1, {{VORN_OPTION_PATCH_DICTIONARY, 0}}));
  EXPECT_LT(with.size(), without.size() / 3);
  // The refinement sees the glyphs as a decoder draws them, and so has nothing to correct.
  EXPECT_LT(Encoded(page, Lossy(8, 1)).size(), with.size() * 5 / 4);
}

TEST(Patches, AreExactInLosslessFrames) {
  // The flag says whether patches must appear in the file. Where they do, the exact match shows
  // that subtracting and drawing them cancel out. The pages have an alpha channel too.
  const struct {
    VornSampleType type;
    uint32_t paper, ink;
    bool has_patches;
  } cases[] = {
      {VORN_SAMPLE_UINT8, 240, 21, true},
      {VORN_SAMPLE_UINT16, 1001, 65535, true},
      // The difference of these two is no half float.
      {VORN_SAMPLE_FLOAT16, 0x3BFF, 0x1235, false},
  };
  for (const auto& c : cases) {
    const Picture page = MakePage(99, 56, 4, c.paper, c.ink, c.type);
    const Stats stats;
    EncodeSettings settings = Lossy(5, 0);
    settings.lossless = true;
    settings.stats = stats.get();
    EXPECT_TRUE(Decoded(Encoded(page, settings), c.type).bytes == page.bytes) << c.type;
    EXPECT_EQ(stats[VORN_STAT_BITS_PATCH_DICTIONARY] > 0, c.has_patches) << c.type;
  }
}

TEST(Patches, KeepStarsAtLongDistances) {
  const Picture sky = Draw(80, 40, 3, VORN_SAMPLE_UINT8, [](size_t x, size_t y, size_t) {
    const double dx = x % 19 - 9.0, dy = y % 19 - 9.0;
    // Stars stand 19 pixels apart on a faint checkerboard. At (28, 9) both distances are 0, so the
    // sample is 70 + 1 + 150 = 221, the value expected below.
    return static_cast<uint32_t>(70 + (x + y) % 2 + 150 * std::exp(-(dx * dx + dy * dy) / 1.3));
  });
  const auto peak_error = [&](int64_t dots) {
    const Bytes file = Encoded(sky, Lossy(7, 15, {{VORN_OPTION_DOT_DETECTION, dots}}));
    return std::abs(Decoded(file).At(28, 9) - 221);
  };
  // Here -1 leaves the choice to the encoder and 0 turns the search for dots off.
  EXPECT_LT(peak_error(-1), peak_error(0) / 2);
}

TEST(Patches, ShowTheirStagesToTheDebugCallback) {
  const Picture page = MakePage(44, 28, 3);
  const EncoderPtr encoder = MakeEncoder();
  VornEncoderFrameSettings* frame = Configure(encoder.get(), page, Lossy(7, 1));
  std::vector<std::string> labels;
  const auto collect = [](void* list, const char* label, size_t, size_t, const VornColorEncoding*,
                          const uint16_t*) {
    static_cast<std::vector<std::string>*>(list)->push_back(label);
  };
  // Must be set before the picture is added. The encoder keeps the pointer to `labels`, which
  // therefore has to live until the output has been collected.
  VornEncoderSetDebugImageCallback(frame, collect, &labels);
  ASSERT_TRUE(AddPicture(frame, page));
  VornEncoderCloseInput(encoder.get());
  ASSERT_TRUE(CollectOutput(encoder.get()));
  // The order is part of the expectation, since each label is reported as its stage is reached.
  EXPECT_THAT(labels, testing::ElementsAre("screenshot_like", "is_background", "background", "ccs",
                                           "patch_reference"));
}

// Of the green channel.
double Deviation(const Pixels& pixels, size_t box) {
  double sum = 0, sum_of_squares = 0;
  const size_t columns = pixels.xsize / box, count = columns * (pixels.ysize / box);
  for (size_t i = 0; i < count; ++i) {
    double mean = 0;
    for (size_t j = 0; j < box * box; ++j) {
      mean += pixels.At(i % columns * box + j % box, i / columns * box + j / box, 1) / (box * box);
    }
    sum += mean;
    sum_of_squares += mean * mean;
  }
  return std::sqrt(sum_of_squares / count - std::pow(sum / count, 2));
}

TEST(Noise, ReplacesGrainThatQuantisationRemoves) {
  Random random(1);
  const Picture grain = Draw(96, 64, 1, VORN_SAMPLE_UINT8,
                             [&](size_t, size_t, size_t) { return 120 + random.Below(13); });
  const auto deviation = [&](int64_t noise) {
    const Bytes file = Encoded(grain, Lossy(3, 6, {{VORN_OPTION_NOISE_SYNTHESIS, noise}}));
    // Asks for three channels although the picture is grey, because `Deviation` reads channel 1.
    return Deviation(
        DecodeFile(file, DecodeOptions().Format(3, VORN_SAMPLE_UINT8)).frames.at(0).color, 1);
  };
  EXPECT_LT(deviation(0), 1.0);
  // The estimate is meant to be 1.4 times what it measures.
  EXPECT_NEAR(deviation(1), 1.4 * std::sqrt((13 * 13 - 1) / 12.0), 1.0);
}

TEST(Noise, StaysOutOfTheLfFrame) {
  const Picture flat =
      Draw(96, 64, 3, VORN_SAMPLE_UINT8, [](size_t, size_t, size_t) { return 128u; });
  EncodeSettings settings = Lossy(3, 1, {{VORN_OPTION_LF_FRAME_LEVELS, 1}});
  settings.float_options = {{VORN_OPTION_PHOTON_NOISE_ISO, 5e6f}};
  const Pixels decoded = Decoded(Encoded(flat, settings));
  EXPECT_GT(Deviation(decoded, 1), 2.0);
  // Means of 64 independent samples would vary by an eighth of what the samples do. Staying below
  // that shows that the noise has little slow variation, which noise in the LF frame would bring.
  EXPECT_LT(Deviation(decoded, 8), Deviation(decoded, 1) / 8);
}

// No public function sets splines.
TEST(Splines, AreSubtractedBeforeTheyAreDrawn) {
  QuantizedSpline spline;
  spline.start = {8, 10};
  spline.deltas = ManagedVector<SplineDelta>(DefaultMemoryManager());
  ASSERT_OK(spline.deltas.Assign(std::vector<SplineDelta>{{20, 15}, {5, -20}}));
  // Only channel 1 gets a colour, constant along the curve because just the first coefficient is
  // set. The width is constant for the same reason.
  spline.color_dct[1][0] = 10;
  spline.sigma_dct[0] = 12;
  SplineSet splines(DefaultMemoryManager());
  ASSERT_OK(splines.Assign(0, {&spline, 1}));

  const Picture picture = MakePhoto(64, 40, 3);
  for (const int effort : {3, 8}) {
    const Stats stats;
    EncodeSettings settings = Lossy(effort, 1, {{VORN_OPTION_LF_FRAME_LEVELS, 1}});
    // Measured before the statistics are attached, so that they count only the encoding with the
    // spline.
    const double plain_psnr = Psnr(picture, Decoded(Encoded(picture, settings)));
    settings.stats = stats.get();
    const EncoderPtr encoder = MakeEncoder();
    VornEncoderFrameSettings* frame = Configure(encoder.get(), picture, settings);
    // The settings hold a mere pointer, so `splines` has to outlive the encoding. It is set after
    // `Configure` and before the picture is added.
    frame->values.params.custom_splines = &splines;
    ASSERT_TRUE(AddPicture(frame, picture));
    VornEncoderCloseInput(encoder.get());
    const Bytes file = CollectOutput(encoder.get()).value_or(Bytes());
    EXPECT_GT(stats[VORN_STAT_BITS_SPLINES], 0u);
    // The spline is not in the picture, so the decoder's drawing of it has to be cancelled by the
    // subtraction. Were it left out, the curve would stay visible and cost far more than 1.5 dB.
    EXPECT_GT(Psnr(picture, Decoded(file)), plain_psnr - 1.5);
  }
}

}  // namespace
}  // namespace vorn::test
