/*
 * Builds a per-pixel stage that adds the luma offset and applies the inverse colour matrix in
 * place.
 */
#include "vorn/render/stages/ycbcr.h"

#include "vorn/render/stages/color_stage.h"

namespace vorn {
namespace {

constexpr float kLumaOffset = 128.0f / 255;
constexpr float kCrToRed = 1.402f;
constexpr float kCbToGreen = -0.34413627f;
constexpr float kCrToGreen = -0.71413624f;
constexpr float kCbToBlue = 1.772f;

}  // namespace

std::unique_ptr<RenderStage> MakeStageYcbcr() {
  return MakePixelStage("YCbCr", [](Float4& c0, Float4& c1, Float4& c2) VORN_INLINE_LAMBDA {
    // The inputs are copied because c0 and c1 are overwritten while cb and y are still needed.
    const Float4 cb = c0;
    const Float4 y = c1 + kLumaOffset;
    const Float4 cr = c2;
    c0 = cr * kCrToRed + y;
    c1 = cr * kCrToGreen + (cb * kCbToGreen + y);
    c2 = cb * kCbToBlue + y;
  });
}

}  // namespace vorn
