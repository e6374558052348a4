// Hands intermediate images to the application's debug callback, as 16-bit big-endian RGB. Without
// a callback, all of these succeed at once.

#pragma once

#include <cstdint>

#include "vorn/base/plane.h"
#include "vorn/base/status.h"
#include "vorn/encoder/state/encoding_params.h"
#include "vorn/headers/color_encoding.h"

namespace vorn {

inline bool WantsDebugImages(const EncodingParams& params) { return params.debug_image != nullptr; }

Status DumpImageInEncoding(const EncodingParams& params, const char* label,
                           const ColorEncoding& encoding, const FloatImage& image);
Status DumpByteImage(const EncodingParams& params, const char* label, const ColorEncoding& encoding,
                     const ThreePlaneImage<uint8_t>& image);

// `image` is in sRGB.
Status DumpImage(const EncodingParams& params, const char* label, const FloatImage& image);
Status DumpXybImage(const EncodingParams& params, const char* label, const FloatImage& xyb);

// Grey, from black at the smallest sample to white at the largest.
Status DumpPlaneNormalized(const EncodingParams& params, const char* label,
                           const FloatPlane& plane);
Status DumpBytePlaneNormalized(const EncodingParams& params, const char* label,
                               const BytePlane& plane);

}  // namespace vorn
