/*
 * Doubles one channel along one axis, making two samples from each by weighting it 3 to 1 against
 * its neighbour on either side. The horizontal and vertical stages differ in where the neighbours
 * lie and how results are stored. Neither keeps state between rows, so threads need no scratch.
 */
#include "vorn/render/stages/chroma_upsample.h"

#include "vorn/base/simd.h"

namespace vorn {
namespace {

VORN_INLINE Float4 Interpolate(Float4 near, Float4 far) { return far * 0.25f + near * 0.75f; }

class StageChromaUpsample : public RenderStage {
 public:
  StageChromaUpsample(StageShape shape, size_t channel) : RenderStage(shape), channel_(channel) {}

  StageChannelUse ChannelUse(size_t channel) const override {
    return channel == channel_ ? StageChannelUse::kNewRow : StageChannelUse::kNotUsed;
  }

 protected:
  const size_t channel_;
};

class StageChromaUpsampleH final : public StageChromaUpsample {
 public:
  // The shape is border x, border y, shift x, shift y: one column of context on each side, twice
  // the width.
  explicit StageChromaUpsampleH(size_t channel) : StageChromaUpsample({1, 0, 1, 0}, channel) {}

  const char* Name() const override { return "HChromaUps"; }

  Status RenderRow(StageRows rows, const RowSegment& segment) override {
    const float* const in = rows[channel_].In();
    float* const out = rows[channel_].out[0];
    // Whole vectors are processed, so a segment of 6 reads 8 centre samples and writes 16. The
    // first and last samples also read one column beyond.
    for (size_t x = 0, xsize = segment.xsize; x < xsize; x += kLanes) {
      const Float4 center = Load(in + x);
      const Float4 left = Interpolate(center, Load(in + x - 1));
      const Float4 right = Interpolate(center, Load(in + x + 1));
      // Interleaving puts each left result just before its right one. For inputs 4, 8, 12 the
      // centre 8 becomes 7 and 9, at 2x and 2x + 1.
      Store(InterleaveLow(left, right), out + 2 * x);
      Store(InterleaveHigh(left, right), out + 2 * x + kLanes);
    }
    return Status::Ok();
  }
};

class StageChromaUpsampleV final : public StageChromaUpsample {
 public:
  explicit StageChromaUpsampleV(size_t channel) : StageChromaUpsample({0, 1, 0, 1}, channel) {}

  const char* Name() const override { return "VChromaUps"; }

  Status RenderRow(StageRows rows, const RowSegment& segment) override {
    const ChannelRows channel = rows[channel_];
    for (size_t x = 0, xsize = segment.xsize; x < xsize; x += kLanes) {
      const Float4 center = Load(channel.In() + x);
      // The upper new row leans towards the row above and the lower one towards the row below.
      Store(Interpolate(center, Load(channel.In(-1) + x)), channel.out[0] + x);
      Store(Interpolate(center, Load(channel.In(1) + x)), channel.out[1] + x);
    }
    return Status::Ok();
  }
};

}  // namespace

// Each stage handles a single axis, so a channel reduced in both needs two of them.
std::unique_ptr<RenderStage> MakeStageChromaUpsample(size_t channel, ChromaAxis axis) {
  if (axis == ChromaAxis::kHorizontal) return std::make_unique<StageChromaUpsampleH>(channel);
  return std::make_unique<StageChromaUpsampleV>(channel);
}

}  // namespace vorn
