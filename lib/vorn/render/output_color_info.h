// The colour encoding in which decoded pixels leave a frame, and what it takes to get there.

#pragma once

#include <vorn/cms_interface.h>

#include <optional>

#include "vorn/base/status.h"
#include "vorn/headers/codestream_headers.h"
#include "vorn/headers/color_encoding.h"
#include "vorn/headers/color_matrices.h"
#include "vorn/render/opsin_inverse.h"

namespace vorn {

struct OutputColorInfo {
  // Chooses the image's own encoding, or linear sRGB for an XYB image whose own encoding only a CMS
  // could produce. Leaves `cms` alone.
  Status InitFromMetadata(const CodestreamHeaders& headers);

  // Fails, and changes nothing, when that encoding cannot be produced.
  Status SetRequestedEncoding(const ColorEncoding& requested);

  // What the pixels are in when they leave. Only XYB images are converted on request.
  const ColorEncoding& PixelEncoding() const {
    return xyb_encoded ? output_encoding : own_encoding;
  }

  // From the image's headers.
  ColorEncoding own_encoding;
  float own_intensity_target = kDefaultIntensityTarget;
  Matrix3x3 own_inverse_matrix = kDefaultInverseOpsinMatrix;
  bool xyb_encoded = false;

  ColorEncoding output_encoding;
  bool output_is_own = true;
  // Leads to the primaries and white point of the output.
  OpsinInverseParams opsin;
  // Of the three primaries of the pixels.
  Vector3 luminances{};

  // From the application: the peak of its display in nits, and its colour management.
  float desired_intensity_target = kDefaultIntensityTarget;
  std::optional<VornCmsInterface> cms;

 private:
  Status ApplyEncoding(const ColorEncoding& encoding);
};

}  // namespace vorn
