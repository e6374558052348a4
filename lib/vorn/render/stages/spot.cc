/*
 * Blends one ink over the three colour channels in place, using an extra channel as its coverage.
 * Coverage is only read, so each colour channel is mixed with the same amounts.
 */
#include "vorn/render/stages/spot.h"

#include "vorn/base/simd.h"

namespace vorn {
namespace {

void MixRow(const float* coverage, float solidity, float ink, size_t xsize, float* row) {
  for (size_t x = 0; x < xsize; x += kLanes) {
    // Coverage 0.5 at solidity 0.8 gives a mix of 0.4, so a sample of 1.0 under ink 0.2 becomes
    // 0.6 + 0.08 = 0.68. Zero coverage keeps the sample.
    const Float4 mix = Load(coverage + x) * solidity;
    Store((1.0f - mix) * Load(row + x) + mix * ink, row + x);
  }
}

class StageSpot final : public RenderStage {
 public:
  StageSpot(size_t channel, const std::array<float, 4>& spot_color)
      : channel_(channel), spot_color_(spot_color) {}

  const char* Name() const override { return "Spot"; }

  StageChannelUse ChannelUse(size_t channel) const override {
    if (channel < kNumColorChannels) return StageChannelUse::kInPlace;
    return channel == channel_ ? StageChannelUse::kReadOnly : StageChannelUse::kNotUsed;
  }

  Status RenderRow(StageRows rows, const RowSegment& segment) override {
    for (size_t c = 0; c < kNumColorChannels; ++c) {
      MixRow(rows[channel_].In(), spot_color_.back(), spot_color_[c], segment.xsize, rows[c].In());
    }
    return Status::Ok();
  }

 private:
  const size_t channel_;
  const std::array<float, 4> spot_color_;
};

}  // namespace

std::unique_ptr<RenderStage> MakeStageSpot(size_t extra_channel,
                                           const std::array<float, 4>& spot_color) {
  // Extra channels come after the colour channels in the stage's numbering.
  return std::make_unique<StageSpot>(kNumColorChannels + extra_channel, spot_color);
}

}  // namespace vorn
