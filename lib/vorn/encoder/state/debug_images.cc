/*
 * Converts the different kinds of images step by step into the one form that the callback takes.
 * Single planes are stretched to grey bytes, bytes become floats, and XYB becomes linear sRGB;
 * these paths meet in DumpImageInEncoding, which makes the 16-bit samples and calls the
 * application. The callback is tested before any conversion, so that without one no pixels are
 * touched and no memory is allocated.
 */
#include "vorn/encoder/state/debug_images.h"

#include <algorithm>
#include <limits>

#include "vorn/base/integer_math.h"
#include "vorn/encoder/state/pixel_buffer.h"
#include "vorn/render/opsin_inverse.h"

namespace vorn {
namespace {

template <typename T>
Status DumpNormalized(const EncodingParams& params, const char* label, const ImagePlane<T>& plane) {
  if (!WantsDebugImages(params)) return Status::Ok();
  // The range starts inside out, so the first sample replaces both ends. The lower start is the
  // negated maximum because numeric_limits<float>::min() is a small positive number.
  float min = std::numeric_limits<float>::max();
  float max = -min;
  for (size_t y = 0; y < plane.ysize(); ++y) {
    for (size_t x = 0; x < plane.xsize(); ++x) {
      min = std::min<float>(min, plane.Row(y)[x]);
      max = std::max<float>(max, plane.Row(y)[x]);
    }
  }
  // A flat plane would divide by zero; a scale of 0 turns it black instead.
  const float scale = max == min ? 0.0f : 255.0f / (max - min);
  VORN_TRY_ASSIGN(ThreePlaneImage<uint8_t> gray,
                  ThreePlaneImage<uint8_t>::Create(plane.memory(), plane.xsize(), plane.ysize()));
  for (size_t y = 0; y < plane.ysize(); ++y) {
    for (size_t x = 0; x < plane.xsize(); ++x) {
      // With samples from -1 to 4 the scale is 51, so -1 becomes 0, 0 becomes 51 and 4 becomes
      // 255. Equal values in the three planes make grey.
      gray.Row(0, y)[x] = gray.Row(1, y)[x] = gray.Row(2, y)[x] =
          SaturatingCast<uint8_t>(scale * (static_cast<float>(plane.Row(y)[x]) - min));
    }
  }
  return DumpByteImage(params, label, SrgbColorEncoding(), gray);
}

}  // namespace

Status DumpImageInEncoding(const EncodingParams& params, const char* label,
                           const ColorEncoding& encoding, const FloatImage& image) {
  if (!WantsDebugImages(params)) return Status::Ok();
  VORN_TRY_ASSIGN(const PaddedBytes pixels,
                  WriteImageToPixelBuffer(image, {3, VORN_SAMPLE_UINT16, VORN_ENDIAN_BIG, 0}));
  const VornColorEncoding description = encoding.ToPublic();
  // `pixels` and `description` are local, so the callback must copy whatever it wants to keep
  // after it returns. The pointer is typed as uint16_t, but the bytes are big-endian: a
  // little-endian host has to swap them to get the values.
  params.debug_image(params.debug_image_opaque, label, image.xsize(), image.ysize(), &description,
                     static_cast<const uint16_t*>(static_cast<const void*>(pixels.data())));
  return Status::Ok();
}

Status DumpByteImage(const EncodingParams& params, const char* label, const ColorEncoding& encoding,
                     const ThreePlaneImage<uint8_t>& image) {
  if (!WantsDebugImages(params)) return Status::Ok();
  VORN_TRY_ASSIGN(FloatImage floats,
                  FloatImage::Create(image.memory(), image.xsize(), image.ysize()));
  for (size_t c = 0; c < 3; ++c) {
    for (size_t y = 0; y < image.ysize(); ++y) {
      for (size_t x = 0; x < image.xsize(); ++x) {
        // Maps 0 to 255 onto 0 to 1, so a byte of 51 becomes 0.2. The values stay in `encoding`;
        // no transfer function is applied.
        floats.Row(c, y)[x] = static_cast<float>(image.Row(c, y)[x]) * (1.0f / 255.0f);
      }
    }
  }
  return DumpImageInEncoding(params, label, encoding, floats);
}

Status DumpImage(const EncodingParams& params, const char* label, const FloatImage& image) {
  return DumpImageInEncoding(params, label, SrgbColorEncoding(), image);
}

Status DumpXybImage(const EncodingParams& params, const char* label, const FloatImage& xyb) {
  if (!WantsDebugImages(params)) return Status::Ok();
  OpsinInverseParams opsin;
  // The default intensity target is used whatever the image's own is, as neither `params` nor the
  // metadata is consulted for it.
  opsin.InitDefault(kDefaultIntensityTarget);
  VORN_TRY_ASSIGN(FloatImage linear, FloatImage::Create(xyb.memory(), xyb.xsize(), xyb.ysize()));
  VORN_TRY(ConvertXybToLinear(xyb, Rect::Of(xyb), RunnerHandle(), &linear, opsin));
  // The inverse transform yields linear light, so the encoding has to say so; labelled as plain
  // sRGB, the image would look too dark.
  return DumpImageInEncoding(params, label, LinearSrgbColorEncoding(), linear);
}

Status DumpPlaneNormalized(const EncodingParams& params, const char* label,
                           const FloatPlane& plane) {
  return DumpNormalized(params, label, plane);
}

Status DumpBytePlaneNormalized(const EncodingParams& params, const char* label,
                               const BytePlane& plane) {
  return DumpNormalized(params, label, plane);
}

}  // namespace vorn
