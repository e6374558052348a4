/*
 * Compares the noise of a group with a slow scalar model, and checks how the intensity table is
 * read. The model runs eight xorshift128+ lanes, seeded through SplitMix64 from the frame's
 * indices and a block's position. One model serves a whole block, row by row and plane after
 * plane, so the order in which numbers are used up is compared as well.
 */
#include "vorn/frame/features/noise.h"

#include <gmock/gmock.h>

#include <vector>

#include "support/expect_status.h"

namespace vorn::test {
namespace {

// The published generators, one number at a time.
class PlainNoise {
 public:
  PlainNoise(uint64_t visible, uint64_t invisible, uint64_t x0, uint64_t y0) {
    for (size_t i = 0; i < 8; ++i) {
      // The constant is added for lane 0 only; each later lane mixes the seed of the lane before
      // it.
      s0[i] = Mix(i == 0 ? (visible << 32) + invisible + 0x9E3779B97F4A7C15 : s0[i - 1]);
      s1[i] = Mix(i == 0 ? (x0 << 32) + y0 + 0x9E3779B97F4A7C15 : s1[i - 1]);
    }
  }

  std::vector<float> Row(size_t xsize) {
    std::vector<float> row;
    // Numbers come in batches of 16, and the rest of a row's last batch is dropped: a row of 17
    // uses up 32.
    do {
      for (size_t i = 0; i < 8; ++i) {
        const uint64_t bits = s0[i] + s1[i];
        for (const uint64_t word : {bits & UINT32_MAX, bits >> 32}) {
          // The upper 23 bits of the word fit a float's fraction exactly, so the result is at
          // least 1 and below 2.
          row.push_back(1 + static_cast<float>(word >> 9) / (1 << 23));
        }
        const uint64_t x = s0[i] ^ s0[i] << 23;
        s0[i] = s1[i];
        s1[i] ^= x ^ x >> 18 ^ s1[i] >> 5;
      }
    } while (row.size() < xsize);
    row.resize(xsize);
    return row;
  }

  uint64_t s0[8];
  uint64_t s1[8];

 private:
  static uint64_t Mix(uint64_t z) {
    z = (z ^ z >> 30) * 0xBF58476D1CE4E5B9;
    z = (z ^ z >> 27) * 0x94D049BB133111EB;
    return z ^ z >> 31;
  }
};

TEST(Noise, EachBlockOfAGroupIsSeededByItsPlaceInTheFrame) {
  // The first output of SplitMix64 for seed 0, which checks the model itself.
  ASSERT_EQ(PlainNoise(0, 0, 0, 0).s0[0], 0xE220A8397B1DCDAFu);

  // The second group across and the third down, upsampled twice and cut off by the frame's edges.
  constexpr size_t kGroupDim = 32;
  const Rect rect{8, 2, 49, 35};
  FloatImage image = Must(FloatImage::Create(DefaultMemoryManager(), rect.x1(), rect.y1()));
  GenerateGroupNoise({3, 5}, 1, 2, kGroupDim, 2,
                     {{{&image[0], rect}, {&image[1], rect}, {&image[2], rect}}});

  for (const Rect block :
       {Rect{0, 0, 32, 32}, Rect{32, 0, 17, 32}, Rect{0, 32, 32, 3}, Rect{32, 32, 17, 3}}) {
    // The group starts at 1 * 32 * 2 = 64 and 2 * 32 * 2 = 128. The offset of `rect` within the
    // image plays no part in the seed.
    PlainNoise expected(3, 5, 64 + block.x0, 128 + block.y0);
    for (const FloatPlane& plane : image) {
      for (size_t y = block.y0; y < block.y1(); ++y) {
        const float* const row = rect.Row(plane, y) + block.x0;
        ASSERT_EQ(std::vector<float>(row, row + block.xsize), expected.Row(block.xsize));
      }
    }
  }
}

TEST(Noise, TheTableHasEightFractionsOfTenBits) {
  // Bits are taken from the lowest up: 0xFF and two bits of 0x07 make 1023, and the third bit of
  // 0x07 is the lowest of the next value, 1.
  const uint8_t bytes[] = {0xFF, 0x07, 0x00, 0x20, 0, 0, 0, 0, 0, 0x40};
  BitReader reader(bytes);
  EXPECT_THAT(ReadNoiseIntensityTable(reader),
              testing::ElementsAre(1023 / 1024.0f, 1 / 1024.0f, 0.5f, 0, 0, 0, 0, 0.25f));
}

}  // namespace
}  // namespace vorn::test
