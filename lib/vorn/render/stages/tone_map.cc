/*
 * Chooses how to fit the image's intensity range to the display's, and builds a single pixel stage
 * for it. PQ images brighter than the display get the BT.2408 mapper, and HLG images get the OOTF
 * unless the output is HLG too. Other cases need no stage.
 */
#include "vorn/render/stages/tone_map.h"

#include "vorn/headers/tone_mapping.h"
#include "vorn/render/stages/color_stage.h"

namespace vorn {
namespace {

// Colours outside the gamut mostly keep their luminance, and give up saturation.
constexpr float kSaturationWeight = 0.1f;

template <typename Map>
std::unique_ptr<RenderStage> MakeStage(Map map, bool map_gamut, Vector3 luminances, float scale) {
  // Captures by value, so the stage owns the map and its parameters after this function returns.
  return MakePixelStage("ToneMapping", [=](Float4& r, Float4& g, Float4& b) {
    map(r, g, b);
    if (map_gamut) MapIntoGamut(luminances, kSaturationWeight, r, g, b);
    r *= scale;
    g *= scale;
    b *= scale;
  });
}

}  // namespace

std::unique_ptr<RenderStage> MakeStageToneMapping(const OutputColorInfo& color, bool cms_follows) {
  const float image_nits = color.own_intensity_target;
  const float display_nits = color.desired_intensity_target;
  const ColorEncoding& output = color.PixelEncoding();
  if (image_nits == display_nits || output.color_space == ColorSpace::kXyb) return nullptr;

  // For PQ output with no CMS after this stage, the mapped values are scaled back to the image's
  // range: 4000 nits shown at 1000 gives a factor of 0.25.
  const bool keep_image_scale = output.HasTransfer(TransferFunction::kPq) && !cms_follows;
  const float scale = keep_image_scale ? display_nits / image_nits : 1.0f;

  if (color.own_encoding.HasTransfer(TransferFunction::kPq) && image_nits > display_nits) {
    const Bt2408ToneMapper mapper({0, image_nits}, {0, display_nits}, color.luminances);
    return MakeStage([mapper](Float4& r, Float4& g, Float4& b) { mapper.ToneMap(r, g, b); },
                     /*map_gamut=*/true, color.luminances, scale);
  }
  // HLG output leaves the system gamma to the display.
  if (color.own_encoding.HasTransfer(TransferFunction::kHlg) &&
      !output.HasTransfer(TransferFunction::kHlg)) {
    const HlgOotf ootf = HlgOotf::BetweenDisplays(image_nits, display_nits, color.luminances);
    return MakeStage([ootf](Float4& r, Float4& g, Float4& b) { ootf.Apply(r, g, b); },
                     ootf.NeedsGamutMapping(), color.luminances, scale);
  }
  return nullptr;
}

}  // namespace vorn
