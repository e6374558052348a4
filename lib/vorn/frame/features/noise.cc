/*
 * Reads the table of noise intensities and fills planes with pseudo-random floats that depend only
 * on the frame counters, the position and the shape of the targets. GenerateGroupNoise cuts an
 * upsampled group into blocks and seeds a new generator for each. Within a block one generator
 * serves all targets in turn, so their order and widths affect the result.
 */
#include "vorn/frame/features/noise.h"

#include "vorn/base/simd.h"
#include "vorn/base/xorshift.h"

namespace vorn {
namespace {

uint64_t SplitMix64(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
  return z ^ (z >> 31);
}

// In [1, 2).
VORN_INLINE Float4 RandomBitsToFloats(Uint4 bits) {
  // The bit pattern of 1.0f. The top 23 random bits become the mantissa, so 0x80000000 gives 1.5.
  constexpr uint32_t kOneBits = 0x3F800000;
  return As<float>((bits >> 9) | kOneBits);
}

// Eight generators side by side, which give a batch of 16 samples at each step.
class Xorshift128Plus {
 public:
  static constexpr size_t kBatchSize = 16;
  using Batch = std::array<Float4, kBatchSize / kLanes>;

  Xorshift128Plus(uint64_t seed0, uint64_t seed1) : s0_(Expand(seed0)), s1_(Expand(seed1)) {}

  // Each pair of 64-bit words is read as four 32-bit ones, one for each lane.
  VORN_INLINE Batch NextBatch() {
    Batch batch;
    for (size_t i = 0; i < batch.size(); ++i) {
      batch[i] = RandomBitsToFloats(As<uint32_t>(StepXorshift128Plus(s0_[i], s1_[i])));
    }
    return batch;
  }

 private:
  using State = std::array<Uint64x2, kBatchSize / kLanes>;

  // Each word is mixed from the one before it, so the order of filling is part of the result.
  static State Expand(uint64_t seed) {
    uint64_t word = seed + 0x9E3779B97F4A7C15;
    State state;
    for (Uint64x2& pair : state) {
      uint64_t words[2];
      for (uint64_t& next : words) next = word = SplitMix64(word);
      pair = Load(words);
    }
    return state;
  }

  State s0_;
  State s1_;
};

// Every row starts a new batch, even an empty one.
void FillRandomPlane(const NoiseTarget& target, Xorshift128Plus& generator) {
  const size_t xsize = target.rect.xsize;
  for (size_t y = 0; y < target.rect.ysize; ++y) {
    size_t x = 0;
    do {
      for (const Float4 samples : generator.NextBatch()) {
        // Stores whole vectors: a row of 18 writes up to column 19, so the plane needs room there.
        if (x < xsize) Store(samples, target.rect.Row(*target.plane, y) + x);
        x += kLanes;
      }
    } while (x < xsize);
  }
}

// Only the low 32 bits of each argument survive.
uint64_t Concatenate(uint64_t high, uint64_t low) { return high << 32 | (low & UINT32_MAX); }

}  // namespace

NoiseIntensityTable ReadNoiseIntensityTable(BitReader& reader) {
  NoiseIntensityTable table;
  for (float& value : table) {
    // Fixed point in [0, 1): half of 1 << kNoiseValueBits reads as 0.5.
    value = static_cast<float>(reader.ReadBits32(kNoiseValueBits)) / (1 << kNoiseValueBits);
  }
  return table;
}

void GenerateNoisePlanes(NoiseFrameCounters counters, size_t x0, size_t y0,
                         const NoiseTargets& targets) {
  Xorshift128Plus generator(Concatenate(counters.visible, counters.invisible), Concatenate(x0, y0));
  for (const NoiseTarget& target : targets) FillRandomPlane(target, generator);
}

// With a group_dim of 256 and upsampling by 2, the span is 512 and there are four blocks. The
// second block of group_x = 1 is seeded with x0 = 512 + 256 = 768, whatever clipping does to its
// rectangle.
void GenerateGroupNoise(NoiseFrameCounters counters, size_t group_x, size_t group_y,
                        size_t group_dim, size_t upsampling, const NoiseTargets& targets) {
  const size_t span = group_dim * upsampling;
  for (size_t y = 0; y < span; y += group_dim) {
    for (size_t x = 0; x < span; x += group_dim) {
      NoiseTargets block = targets;
      for (NoiseTarget& target : block) {
        const Rect group = target.rect;
        target.rect = Rect{group.x0 + x, group.y0 + y, group_dim, group_dim}.ClippedTo(group.x1(),
                                                                                       group.y1());
      }
      GenerateNoisePlanes(counters, group_x * span + x, group_y * span + y, block);
    }
  }
}

}  // namespace vorn
