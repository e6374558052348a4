/*
 * The output's colour space decides between two stages of the same name: a conversion to linear
 * light, or an offset and scale for each channel when the output stays in XYB.
 */
#include "vorn/render/stages/xyb.h"

#include "vorn/render/opsin_inverse.h"
#include "vorn/render/stages/color_stage.h"

namespace vorn {
namespace {

constexpr const char* kName = "XYB";

// These take X, Y and B - Y of the sRGB gamut to the range 0 to 1.
constexpr Vector3 kScaledXybOffsets = {0.015386134f, 0.0f, 0.2777046f};
constexpr Vector3 kScaledXybScales = {22.995789f, 1.1830001f, 1.5021414f};

class StageXyb final : public ColorStage {
 public:
  explicit StageXyb(const OpsinInverseParams& params) : params_(params) {}

  const char* Name() const override { return kName; }

  Status RenderRow(StageRows rows, const RowSegment& segment) override {
    // Input and output are the same three rows, so the conversion is done in place.
    ConvertXybRowToLinear(params_, {rows[0].In(), rows[1].In(), rows[2].In()}, segment.xsize,
                          {rows[0].In(), rows[1].In(), rows[2].In()});
    return Status::Ok();
  }

 private:
  const OpsinInverseParams params_;
};

}  // namespace

std::unique_ptr<RenderStage> MakeStageXyb(const OutputColorInfo& color) {
  if (color.output_encoding.color_space != ColorSpace::kXyb) {
    return std::make_unique<StageXyb>(color.opsin);
  }
  return MakePixelStage(kName, [](Float4& x, Float4& y, Float4& b) VORN_INLINE_LAMBDA {
    // Blue comes first because it needs y before that is scaled. With x at 0 and b equal to y, the
    // results are about 0.354 for x and 0.417 for b, whatever y is.
    b = (b - y + kScaledXybOffsets[2]) * kScaledXybScales[2];
    y = (y + kScaledXybOffsets[1]) * kScaledXybScales[1];
    x = (x + kScaledXybOffsets[0]) * kScaledXybScales[0];
  });
}

}  // namespace vorn
