/*
 * Checks the encoding of a large frame region by region instead of as a whole: when that path is
 * chosen, and what may not change because of it. The first test asks UseChunkedPath directly,
 * while the others encode through EncodeImage and compare pixels, bytes, error or peak memory.
 * Pictures are a little wider or taller than a region, so that the last region is a sliver, or
 * span several regions.
 */
#include "vorn/encoder/frame/chunked_frame.h"

#include <gtest/gtest.h>

#include "frame_checks.h"
#include "support/thread_pool.h"
#include "support/tracking_memory.h"

namespace vorn::test {
namespace {

constexpr std::pair<VornOptionId, int64_t> kChunked = {VORN_OPTION_STREAMING, 2};
constexpr std::pair<VornOptionId, int64_t> kWhole = {VORN_OPTION_STREAMING, 0};

TEST(ChunkedFrame, IsChosenForLargeFramesWithoutFrameWideFeatures) {
  using Change = void (*)(EncodingParams&);
  // At the default distance a width of 2048 still stays whole and 2049 does not. Distance 2.9 is
  // chunked and 3 is not, unless streaming = 1 asks for it.
  const struct {
    uint32_t width;
    size_t num_extra_channels;
    Change change;
    bool chunked;
  } cases[] = {
      {2049, 0, [](EncodingParams& p) { p.distance = 2.9f; }, true},
      {2048, 0, [](EncodingParams&) {}, false},
      {2049, 0, [](EncodingParams& p) { p.distance = 3; }, false},
      {2049, 0, [](EncodingParams& p) { p.distance = 3, p.streaming = 1; }, true},
      {2049, 0, [](EncodingParams& p) { p.speed_tier = 2; }, false},
      {2049, 0, [](EncodingParams& p) { p.noise = Override::kOn; }, false},
      {2049, 0, [](EncodingParams& p) { p.resampling = 2; }, false},
      {2049, 0, [](EncodingParams& p) { p.color_transform = ColorTransform::kNone; }, false},
      {2049, 0, [](EncodingParams& p) { p.modular_mode = true; }, false},
      {2049, 1, [](EncodingParams& p) { p.ec_distances = {0}; }, true},
      {2049, 1, [](EncodingParams& p) { p.ec_distances = {-1}; }, false},
      {2049, 0, [](EncodingParams& p) { p.SetLossless(); }, true},
      {2049, 0, [](EncodingParams& p) { p.SetLossless(), p.squeeze = Override::kOn; }, false},
  };
  for (const auto& c : cases) {
    EncodingParams params;
    params.lf_frame_levels = 0;
    c.change(params);
    // Normalize must follow the row's change, so that the decision is made on settled parameters.
    params.Normalize();
    const FrameInput input(DefaultMemoryManager(), c.width, 10, c.num_extra_channels);
    EXPECT_EQ(UseChunkedPath(params, FrameEncodeInfo(), input), c.chunked) << &c - cases;
  }
}

// Regions are eight groups on a side.
TEST(ChunkedFrame, IsExactForEveryGroupSize) {
  for (const int shift : {0, 1, 2, 3}) {
    for (const Picture& picture : {MakePhoto(2100, 3, 4), MakePhoto(2, 2049, 1)}) {
      // Effort rises with the shift, from 2 to 5, so one loop varies both.
      const EncodeSettings settings =
          Lossless(2 + shift, {kChunked, {VORN_OPTION_MODULAR_GROUP_SIZE_SHIFT, shift}});
      EXPECT_TRUE(ComesBackExactly(picture, settings)) << shift << " " << picture.xsize;
    }
  }
}

TEST(ChunkedFrame, IsExactWithRegionsInBothDirections) {
  // With shift 0 a region is 8 * 128 = 1024 pixels wide, so this makes three columns and two rows
  // of regions, the last ones 2 and 6 pixels across.
  Picture picture(2050, 1030, 1);
  for (size_t i = 0; i < picture.bytes.size(); ++i) picture.bytes[i] = i / 97;
  EXPECT_TRUE(ComesBackExactly(picture, Lossless(2, {{VORN_OPTION_MODULAR_GROUP_SIZE_SHIFT, 0}})));
}

TEST(ChunkedFrame, BytesDoNotDependOnTheRouteOrOnThreads) {
  const ThreadPool pool(3);
  const Picture picture = MakePhoto(2060, 9, 4);
  for (EncodeSettings settings : {Lossless(3, {kChunked}), Lossy(3, 1.0f, {kChunked})}) {
    settings.extra_channels = {MakePhoto(2060, 9, 1)};
    // Encoded before the runner and the route are set, as the reference for both.
    const EncodeResult expected = EncodeImage(picture, settings);
    ASSERT_TRUE(expected.ok());
    settings.runner = pool.runner();
    for (const EncodeRoute route :
         {EncodeRoute::kChunkedToBuffer, EncodeRoute::kChunkedToSeekingProcessor,
          EncodeRoute::kChunkedToPlainProcessor}) {
      settings.route = route;
      EXPECT_EQ(EncodeImage(picture, settings).bytes, expected.bytes);
    }
  }
}

// The content repeats, which must not tempt the slow efforts into LZ77.
TEST(ChunkedFrame, LossyRegionsAreAsGoodAsAWholeFrame) {
  const Picture tile = MakePhoto(64, 16, 4);
  Picture picture(2112, 16, 4);
  for (size_t i = 0; i < 2112 * 16 * 4; ++i) {
    // Sample i is channel i % 4 of pixel i / 4. Taking i / 4 % 64 as the tile's column works
    // because 2112 is 33 * 64; another width would shift the tile from row to row.
    picture.Set(i / 4 % 2112, i / 4 / 2112, i % 4, tile.Get(i / 4 % 64, i / 4 / 2112, i % 4));
  }
  const std::pair<int, int> efforts_and_progressive[] = {{2, 0}, {5, 1}, {9, 0}};
  const EncodeResult whole = EncodeImage(picture, Lossy(3, 1.0f, {kWhole}));
  const double expected = RmsError(picture, DecodeLike(picture, whole.bytes).frames.at(0).color, 1);
  for (const auto& [effort, progressive] : efforts_and_progressive) {
    const EncodeSettings settings =
        Lossy(effort, 1.0f, {kChunked, {VORN_OPTION_AC_PASSES_BY_FREQUENCY, progressive}});
    const DecodedFile decoded = DecodeLike(picture, EncodeImage(picture, settings).bytes);
    ASSERT_TRUE(decoded.ok()) << effort;
    const Pixels& pixels = decoded.frames[0].color;
    // The tiles at 1984 and 2048 hold the same content on either side of the region border, so
    // their errors can be compared directly.
    const double first = RmsError(picture, pixels, 1, {1984, 0, 64, 16});
    EXPECT_LT(first, 1.3 * expected) << effort;
    EXPECT_NEAR(RmsError(picture, pixels, 1, {2048, 0, 64, 16}), first, 0.2 * first) << effort;
    EXPECT_EQ(RmsError(picture, pixels, 3), 0) << effort;
  }
}

TEST(ChunkedFrame, MemoryDoesNotGrowWithTheFrame) {
  const auto peak = [](size_t xsize, EncodeSettings settings) {
    TrackingMemory memory;
    settings.memory = memory.manager();
    settings.route = EncodeRoute::kChunkedToSeekingProcessor;
    // EXPECT, since ASSERT cannot be used in a lambda that returns a value.
    EXPECT_TRUE(EncodeImage(MakePhoto(xsize, 16, 3), settings).ok());
    return memory.peak_bytes();
  };
  for (const EncodeSettings& settings : {Lossless(2), Lossy(2, 1.0f)}) {
    // Six regions against two, with a tenth allowed for what still grows.
    EXPECT_LT(peak(12288, settings), 1.1 * peak(4096, settings));
  }
}

}  // namespace
}  // namespace vorn::test
