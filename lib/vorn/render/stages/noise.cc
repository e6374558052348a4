/*
 * Turns three random channels into grain on the colour channels. StageConvNoise replaces each
 * noise channel with its high-passed version, and StageAddNoise then scales that by a strength
 * looked up from the pixel's own colour and adds it in place. The adding stage therefore has to
 * run second, and both factories must get the same first noise channel.
 */
#include "vorn/render/stages/noise.h"

#include <algorithm>
#include <cmath>

#include "vorn/base/simd.h"

namespace vorn {
namespace {

// With the 24 neighbours of a 5x5 window, these add up to zero.
constexpr float kNeighborWeight = 0.16f;
constexpr float kCenterWeight = -3.84f;

// A table with nothing above this adds no noise.
constexpr float kNegligibleStrength = 0.001f;
constexpr float kTableEntriesPerUnit = 6;
constexpr float kNoiseScale = 0.22f;
// The rest of the red and of the green noise is common to both.
constexpr float kOwnShare = 1.0f / 128;

bool IsNoiseChannel(size_t channel, size_t first) {
  return channel >= first && channel < first + kNumNoiseChannels;
}

// Four rows of five samples and four more from the pixel's own row make the 24 neighbours. A flat
// area of value 1 gives 24 * 0.16 - 3.84 = 0, so only local variation is left. The loads reach two
// rows and two columns out, which is the border that StageConvNoise asks for.
void HighPassRow(const ChannelRows rows, size_t xsize) {
  for (size_t x = 0; x < xsize; x += kLanes) {
    Float4 neighbors = 0.0f;
    for (int dx = -2; dx <= 2; ++dx) {
      for (const int dy : {-2, -1, 1, 2}) neighbors += Load(rows.In(dy) + x + dx);
    }
    for (const int dx : {-2, -1, 1, 2}) neighbors += Load(rows.In() + x + dx);
    Store(neighbors * kNeighborWeight + Load(rows.In() + x) * kCenterWeight, rows.out[0] + x);
  }
}

// The table interpolated at `intensity`, and limited to [0, 1].
VORN_INLINE Float4 Strength(const NoiseIntensityTable& table, Float4 intensity) {
  constexpr float kLastEntry = std::tuple_size_v<NoiseIntensityTable> - 1;
  // An intensity of 0.25 gives position 1.5, halfway between entries 1 and 2. Values below zero
  // use the first entry, and those beyond the table the last.
  const Float4 position = Clamp(intensity * kTableEntriesPerUnit, 0.0f, kLastEntry);
  // The index stops one short of the last entry so that `high` is still inside the table. At the
  // very end the fraction becomes 1, which yields the last entry itself.
  const Int4 index = TruncateInRange(AtMost(position, kLastEntry - 1));
  const Float4 low = Gather(table.data(), index);
  const Float4 high = Gather(table.data() + 1, index);
  return AtLeast(AtMost(low + (high - low) * (position - ToFloat(index)), 1.0f), 0.0f);
}

class StageConvNoise final : public RenderStage {
 public:
  explicit StageConvNoise(size_t first) : RenderStage({2, 2}), first_(first) {}

  const char* Name() const override { return "ConvNoise"; }

  StageChannelUse ChannelUse(size_t channel) const override {
    return IsNoiseChannel(channel, first_) ? StageChannelUse::kNewRow : StageChannelUse::kNotUsed;
  }

  Status RenderRow(StageRows rows, const RowSegment& segment) override {
    for (size_t i = 0; i < kNumNoiseChannels; ++i) HighPassRow(rows[first_ + i], segment.xsize);
    return Status::Ok();
  }

 private:
  const size_t first_;
};

class StageAddNoise final : public RenderStage {
 public:
  // The table is reduced to one visibility flag here, and the map to two factors that serve every
  // row, so the map is not needed after construction.
  StageAddNoise(const NoiseIntensityTable& table, const ChromaFromLumaMap& chroma_from_luma,
                size_t first)
      : table_(table),
        is_visible_(std::any_of(table.begin(), table.end(),
                                [](float v) { return std::abs(v) > kNegligibleStrength; })),
        y_to_x_(chroma_from_luma.XFactor(0)),
        y_to_b_(chroma_from_luma.BFactor(0)),
        first_(first) {}

  const char* Name() const override { return "AddNoise"; }

  StageChannelUse ChannelUse(size_t channel) const override {
    if (channel < kNumColorChannels) return StageChannelUse::kInPlace;
    return IsNoiseChannel(channel, first_) ? StageChannelUse::kReadOnly : StageChannelUse::kNotUsed;
  }

  Status RenderRow(StageRows rows, const RowSegment& segment) override {
    // The colour channels are changed in place, so returning early leaves them as they were.
    if (!is_visible_) return Status::Ok();
    for (size_t i = 0; i < segment.xsize; i += kLanes) {
      const auto noise = [&](size_t k) { return Load(rows[first_ + k].In() + i) * kNoiseScale; };
      const Float4 x = Load(rows[0].In() + i);
      const Float4 y = Load(rows[1].In() + i);
      const Float4 b = Load(rows[2].In() + i);
      // Channel 2 supplies 127/128 of the noise for both red and green, and channels 0 and 1 the
      // remaining 1/128 of each. Where the two strengths are close, red and green so move nearly
      // together and the grain is mostly a change of brightness.
      const Float4 common = noise(2) * (1 - kOwnShare);
      const Float4 red = Strength(table_, (y + x) * 0.5f) * (noise(0) * kOwnShare + common);
      const Float4 green = Strength(table_, (y - x) * 0.5f) * (noise(1) * kOwnShare + common);
      const Float4 luma = red + green;
      // The first channel takes the red-green difference besides its share of the luma noise,
      // while the third takes only such a share.
      Store(luma * y_to_x_ + (red - green) + x, rows[0].In() + i);
      Store(y + luma, rows[1].In() + i);
      Store(luma * y_to_b_ + b, rows[2].In() + i);
    }
    return Status::Ok();
  }

 private:
  const NoiseIntensityTable table_;
  const bool is_visible_;
  const float y_to_x_;
  const float y_to_b_;
  const size_t first_;
};

}  // namespace

std::unique_ptr<RenderStage> MakeStageConvNoise(size_t first_noise_channel) {
  return std::make_unique<StageConvNoise>(first_noise_channel);
}

std::unique_ptr<RenderStage> MakeStageAddNoise(const NoiseIntensityTable& table,
                                               const ChromaFromLumaMap& chroma_from_luma,
                                               size_t first_noise_channel) {
  return std::make_unique<StageAddNoise>(table, chroma_from_luma, first_noise_channel);
}

}  // namespace vorn
