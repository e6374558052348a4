#include "vorn/render/stages/gabor.h"

#include <array>

#include "vorn/base/simd.h"

namespace vorn {
namespace {

// The nine weights add up to 1.
struct Kernel {
  float center;
  float side;
  float corner;
};

Kernel Normalize(GaborWeights weights) {
  const float scale = 1.0f / (1.0f + (weights.side + weights.corner) * 4.0f);
  return {scale, weights.side * scale, weights.corner * scale};
}

VORN_INLINE Float4 LeftPlusRight(const float* samples) {
  return Load(samples - 1) + Load(samples + 1);
}

void SmoothRow(Kernel kernel, const float* above, const float* row, const float* below,
               size_t xsize, float* out) {
  for (size_t x = 0; x < xsize; x += kLanes) {
    const Float4 sides = LeftPlusRight(row + x) + (Load(above + x) + Load(below + x));
    const Float4 corners = LeftPlusRight(above + x) + LeftPlusRight(below + x);
    Store(corners * kernel.corner + (sides * kernel.side + Load(row + x) * kernel.center), out + x);
  }
}

class StageGaborLike final : public RenderStage {
 public:
  explicit StageGaborLike(const RestorationFilter& filter) : RenderStage({1, 1}) {
    for (size_t c = 0; c < kNumColorChannels; ++c) kernels_[c] = Normalize(filter.gabor_weights[c]);
  }

  const char* Name() const override { return "Gab"; }

  StageChannelUse ChannelUse(size_t channel) const override {
    return channel < kNumColorChannels ? StageChannelUse::kNewRow : StageChannelUse::kNotUsed;
  }

  Status RenderRow(StageRows rows, const RowSegment& segment) override {
    for (size_t c = 0; c < kNumColorChannels; ++c) {
      SmoothRow(kernels_[c], rows[c].In(-1), rows[c].In(), rows[c].In(1), segment.xsize,
                rows[c].out[0]);
    }
    return Status::Ok();
  }

 private:
  std::array<Kernel, kNumColorChannels> kernels_;
};

}  // namespace

std::unique_ptr<RenderStage> MakeStageGaborLike(const RestorationFilter& filter) {
  if (!filter.gabor) return nullptr;
  return std::make_unique<StageGaborLike>(filter);
}

}  // namespace vorn
