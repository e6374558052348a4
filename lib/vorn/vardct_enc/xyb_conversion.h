// Conversion of the input's colour planes, in any encoding, to XYB.

#pragma once

#include <vorn/cms_interface.h>

#include "vorn/base/parallel.h"
#include "vorn/base/plane.h"
#include "vorn/base/status.h"
#include "vorn/headers/color_encoding.h"

namespace vorn {

// Converts `image` in place. `intensity_target` is the luminance of the sample value 1, in nits.
// `black` is the K plane of a CMYK image; `linear` receives the image in linear sRGB. Either may be
// null, and otherwise has the image's size. Only sRGB and linear sRGB do without the CMS.
Status ConvertToXyb(const ColorEncoding& encoding, float intensity_target, const FloatPlane* black,
                    RunnerHandle runner, FloatImage* image, const VornCmsInterface& cms,
                    FloatImage* linear);

}  // namespace vorn
