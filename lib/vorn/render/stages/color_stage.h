// What the stages that change the colour channels in place have in common.

#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "vorn/base/simd.h"
#include "vorn/render/render_stage.h"

namespace vorn {

class ColorStage : public RenderStage {
 public:
  StageChannelUse ChannelUse(size_t channel) const final {
    return channel < kNumColorChannels ? StageChannelUse::kInPlace : StageChannelUse::kNotUsed;
  }
};

// A stage that calls convert(Float4& c0, Float4& c1, Float4& c2) for every four pixels.
template <typename Convert>
class PixelStage final : public ColorStage {
 public:
  PixelStage(const char* name, Convert convert) : name_(name), convert_(std::move(convert)) {}

  const char* Name() const override { return name_; }

  Status RenderRow(StageRows rows, const RowSegment& segment) override {
    // Copies, which the stores cannot alias.
    const Convert convert = convert_;
    const size_t xsize = segment.xsize;
    float* const row0 = rows[0].In();
    float* const row1 = rows[1].In();
    float* const row2 = rows[2].In();
    for (size_t x = 0; x < xsize; x += kLanes) {
      Float4 c0 = Load(row0 + x);
      Float4 c1 = Load(row1 + x);
      Float4 c2 = Load(row2 + x);
      convert(c0, c1, c2);
      Store(c0, row0 + x);
      Store(c1, row1 + x);
      Store(c2, row2 + x);
    }
    return Status::Ok();
  }

 private:
  const char* name_;
  Convert convert_;
};

template <typename Convert>
std::unique_ptr<RenderStage> MakePixelStage(const char* name, Convert convert) {
  return std::make_unique<PixelStage<Convert>>(name, std::move(convert));
}

}  // namespace vorn
